#pragma once
// A window that shows the named nodes of one document as its passes leave them: identifier, class,
// value, usable or not, and update count, filtered by a search field. The document's passes only
// raise a flag when they end; the window reads the nodes under the document's updateLock at most
// kRefreshesPerSecond times a second, and only after a pass, so a busy document is not slowed.
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Ref.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace vx {

class Quelcom;
class VXDocument;

class DocumentInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshesPerSecond = 5;

    explicit DocumentInspector(VXDocument& doc, QWidget* parent = nullptr);
    ~DocumentInspector() override;

    VXDocument& document() const { return *doc_; }
    QLineEdit* searchField() const { return search_; }
    QTableWidget* table() const { return table_; }
    // Reads the nodes now if a pass ended since the last reading (the timer does it by itself).
    // False when the document was busy: the next tick tries again.
    bool refresh();
    // Readings made so far (tests).
    int refreshCount() const noexcept { return refreshes_; }

private:
    struct Row {
        std::string id;
        std::string className;
        std::string value;
        bool usable = true;
        unsigned updates = 0;
    };
    class Watch;

    void showRows(const std::vector<Row>& rows);
    void applyFilter();

    Ref<VXDocument> doc_;
    std::shared_ptr<Watch> watch_;
    // The nodes' identifiers, made again only when the document's node count moves (making them
    // walks the whole document).
    std::unordered_map<const Quelcom*, std::string> ids_;
    size_t idsCount_ = size_t(-1);
    QLineEdit* search_;
    QTableWidget* table_;
    QLabel* summary_;
    QTimer timer_;
    int refreshes_ = 0;
};

}  // namespace vx
