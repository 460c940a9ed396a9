/*
 * Keeps a table of a document's named nodes in step with its passes. An observer raises a flag
 * when a pass ends, and a timer polls it in the window's own thread. A refresh copies the nodes'
 * states into plain rows while it holds the document's lock, then sorts and draws them after
 * letting go, so drawing never holds up a pass. The observer is registered in the constructor and
 * has to be taken off before the window is gone. The search field only hides rows and reads
 * nothing from the document.
 */
#include "app/DocumentInspector.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/PassObserver.h"
#include "core/Quelcom.h"
#include "core/UpdateEngine.h"
#include "core/VXDocument.h"
#include "description/DocumentDescriber.h"
#include "description/NodeForms.h"
#include "description/NodeState.h"
#include "description/ValueJson.h"
#include "files/DocumentLock.h"

namespace vx {

// Told by the update thread that a pass ended; nothing else runs there.
class DocumentInspector::Watch : public PassObserver {
public:
    // Starts raised so that the first refresh reads the nodes even if no pass ends after the
    // window opens.
    std::atomic<bool> dirty{true};
    void passEnds(uint64_t) override { dirty.store(true, std::memory_order_release); }
};

namespace {

// Values that hold nodes name them by their identifiers.
class Identifiers : public description::NodeLinks {
public:
    // Holds a reference, so the map must outlive this object; a refresh makes and drops it inside
    // one locked block.
    explicit Identifiers(const std::unordered_map<const Quelcom*, std::string>& ids) : ids_(ids) {}
    std::string idOf(const Quelcom* n) const override {
        auto it = ids_.find(n);
        return it == ids_.end() ? std::string() : it->second;
    }
    // The table only turns values into text, so the members from here on, which serve nodes
    // written inline or read back, give empty results.
    description::Json inlineNode(const Quelcom*) const override { return description::Json::object(); }
    Quelcom* nodeWithId(std::string_view) const override { return nullptr; }
    Ref<Quelcom> makeInlineNode(const description::Json&, const description::JsonPath&, description::Errors&) override {
        return nullptr;
    }

private:
    const std::unordered_map<const Quelcom*, std::string>& ids_;
};

// How long a refresh waits for a pass to end before it leaves it to the next tick.
constexpr auto kLockWait = std::chrono::milliseconds(20);

}  // namespace

DocumentInspector::DocumentInspector(VXDocument& doc, QWidget* parent)
    : QWidget(parent, Qt::Window), doc_(&doc), watch_(std::make_shared<Watch>()) {
    // The value forms give numbers as the tool prints them; without them a value is its own text
    // ("3.000000"), which would make the table depend on whether a description was read before.
    description::registerDescriptionClasses();
    // Closing the window deletes it, so whoever keeps a pointer to it needs a guarded one, as
    // InspectorMenu does with QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Inspector"));
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Search by name"));
    search_->setClearButtonEnabled(true);
    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({tr("Node"), tr("Class"), tr("Value"), tr("Usable"), tr("Updates")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    summary_ = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(table_);
    layout->addWidget(summary_);
    resize(560, 360);
    connect(search_, &QLineEdit::textChanged, this, &DocumentInspector::applyFilter);

    {
        // The engine gets a bare pointer: watch_ must live until the destructor removes it.
        DocumentLock hold(doc);
        doc.engine().addPassObserver(watch_.get());
    }
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    // 1000 / 5 gives a tick every 200 ms.
    timer_.start(1000 / kRefreshesPerSecond);
    // Fills the table without waiting for the first tick; if the document is busy, the flag stays
    // raised and a tick does it.
    refresh();
}

// The observer is removed in the body, while watch_ and doc_ still exist; members are destroyed
// only afterwards. An open engine is changed under the document's lock.
DocumentInspector::~DocumentInspector() {
    timer_.stop();
    UpdateEngine& engine = doc_->engine();
    if (engine.isClosed()) {
        engine.removePassObserver(watch_.get());  // no pass runs any more
    } else {
        DocumentLock hold(*doc_);
        engine.removePassObserver(watch_.get());
    }
}

bool DocumentInspector::refresh() {
    // Nothing new to read counts as success, but refreshes_ does not move.
    if (!watch_->dirty.load(std::memory_order_acquire)) return true;
    if (doc_->engine().isClosed()) return false;
    std::vector<Row> rows;
    {
        DocumentLock hold(*doc_, kLockWait);
        if (!hold.held()) return false;
        // Lowered only once the lock is held, so a failed attempt stays due, and before the nodes
        // are read, so a pass that ends later raises it again for the next tick.
        watch_->dirty.store(false);
        // idsCount_ starts at size_t(-1), so the first reading finds a difference and builds the
        // map.
        if (doc_->quelcomCount() != idsCount_) {
            ids_ = description::describedIdentifiers(*doc_);
            idsCount_ = doc_->quelcomCount();
        }
        const auto& ids = ids_;
        const Identifiers links(ids);
        for (Quelcom* n : doc_->userQuelcoms()) {
            if (!n->name()) continue;
            const description::NodeState s = description::readNodeState(*n, links);
            auto it = ids.find(n);
            // A named node without an identifier is listed under its name. The row owns its
            // strings and stays valid after the lock is released.
            rows.push_back({it == ids.end() ? n->nameText() : it->second, s.className, s.valueText, s.usable, s.updates});
        }
    }
    // Plain byte order: "Zed" comes before "alpha".
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    showRows(rows);
    ++refreshes_;
    return true;
}

void DocumentInspector::showRows(const std::vector<Row>& rows) {
    table_->setUpdatesEnabled(false);
    // Shrinking deletes the items of the dropped rows; added rows start without items, which the
    // loop below makes on demand.
    table_->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& r = rows[size_t(i)];
        const QString cells[5] = {QString::fromStdString(r.id), QString::fromStdString(r.className),
                                  QString::fromStdString(r.value), r.usable ? tr("yes") : tr("no"),
                                  QString::number(r.updates)};
        for (int c = 0; c < 5; ++c) {
            QTableWidgetItem* item = table_->item(i, c);
            if (!item) table_->setItem(i, c, item = new QTableWidgetItem);
            if (item->text() != cells[c]) item->setText(cells[c]);
        }
    }
    table_->setUpdatesEnabled(true);
    // Hiding belongs to the row's position, not to the node, so it is worked out again once the
    // rows hold other nodes.
    applyFilter();
    const uint64_t passes = doc_->engine().completedPasses();
    summary_->setText((rows.size() == 1 ? tr("1 named node") : tr("%1 named nodes").arg(rows.size())) + tr(", ") +
                      (passes == 1 ? tr("1 pass") : tr("%1 passes").arg(passes)));
}

void DocumentInspector::applyFilter() {
    const QString text = search_->text().trimmed();
    for (int i = 0; i < table_->rowCount(); ++i) {
        const QTableWidgetItem* name = table_->item(i, 0);
        // An empty search shows every row; otherwise " abc " matches "xABCy", as the ends are
        // trimmed and case is ignored.
        table_->setRowHidden(i, !text.isEmpty() && !(name && name->text().contains(text, Qt::CaseInsensitive)));
    }
}

}  // namespace vx
