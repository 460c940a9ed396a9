/*
 * Launches the player and holds the services its parts share. The constructor builds the window
 * and the document controller, joins them through hooks and menu signals, and publishes the object
 * as the shared delegate. The launch then collects the embedded documents and either starts them
 * or lists them in the launch menu, whose entries lead back to the same start method by their
 * position. Scope, depot, repository and sample picture share one mutex that is not recursive, so
 * no code may call their accessors while holding it.
 */
#include "app/MyAppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <algorithm>
#include <atomic>

#include "render/Associates.h"
#include "app/EmbeddedDocuments.h"
#include "app/InfoList.h"
#include "app/InspectorMenu.h"
#include "app/PlayerDocument.h"
#include "app/PlayerWindow.h"
#include "app/ResourcePropertyLists.h"
#include "app/VXDocController.h"
#include "render/ViewTargets.h"
#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "geometry/VXImage.h"
#include "render/QtImageCodec.h"
#include "platform/ApplicationSettings.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"

namespace vx {
namespace {

// Does not own the delegate; the constructor sets it and the destructor clears it.
std::atomic<MyAppDelegate*> sharedDelegate{nullptr};

// The identifier names the settings if there is one. Without it, a "CFBundleName" of "Demo" gives
// "Demo", and with neither the name is "Vexilo".
QString settingsApplicationName(const QVariantMap& info) {
    const QString id = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    return id.isEmpty() ? InfoList::bundleName(info) : id;
}

// Squares of 8 pixels: the row at y = 0 starts its grey squares at x = 0, the row at y = 8 at x =
// 8, the row at y = 16 at x = 0 again.
QImage checkerboard() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < 64; y += 8)
        for (int x = (y / 8) % 2 * 8; x < 64; x += 16) painter.fillRect(x, y, 8, 8, QColor(192, 192, 192));
    return image;
}

}  // namespace

// infoList_ is read through folder_, not the moved-from parameter, so folder_ must stay declared
// before it.
MyAppDelegate::MyAppDelegate(ApplicationFolder folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), infoList_(InfoList::read(folder_.infoListPath())) {
    window_ = std::make_unique<PlayerWindow>();
    controller_ = std::make_unique<VXDocController>(QStringLiteral("Vexilo"), settingsApplicationName(infoList_));
    controller_->setStartingPointHook([this](bool show) { showStartingPoint(show); });
    window_->attachRecentDocuments(controller_.get());
    new InspectorMenu(*window_, *controller_);  // owned by the window
    // Image values read from a text: the sample picture, or a picture of the resource folder.
    VXImage::setNamedPictures([this](std::string_view name) -> Ref<Picture> {
        QImage image;
        // The name used in texts is "Sample Picture", while the file that samplePic() looks for is
        // called "Sample Pic".
        if (name == "Sample Picture") {
            image = samplePic();
        } else if (!name.empty() && name.find('/') == std::string_view::npos && name.front() != '.') {
            // A plain name only: a document's text never reaches a file outside the resources.
            const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            // The first type that both exists and loads wins; a file that fails to load leaves the
            // image null and the next type is tried.
            for (const char* type : {"png", "tiff", "tif", "jpg"}) {
                const QString path = folder_.resourcePath(n, QString::fromLatin1(type));
                if (QFileInfo::exists(path) && image.load(path)) break;
            }
        }
        Ref<Bitmap> bitmap = QtImageCodec::bitmapFromImage(image);
        return bitmap ? make<Picture>(bitmap) : nullptr;
    });

    // Attribute templates and other property lists of the resource folder.
    ResourcePropertyLists::install(folder_);

    connect(window_->menuAbout(), &QAction::triggered, this, &MyAppDelegate::aboutAction);
    connect(window_->menuHide(), &QAction::triggered, this, &MyAppDelegate::hideAction);
    connect(window_->menuQuit(), &QAction::triggered, this, &MyAppDelegate::quitAction);
    connect(window_->launchAllItem(), &QAction::triggered, this, &MyAppDelegate::launchAllAction);
    // Covers a quit that does not come through quitAction.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, controller_.get(), &VXDocController::closeAllDocuments);
    // Published last, when the window, the controller and the hooks are in place.
    sharedDelegate.store(this);
}

// The hooks that refer to this object go first, then the shared pointer, and only then are the
// documents closed.
MyAppDelegate::~MyAppDelegate() {
    VXImage::setNamedPictures(nullptr);
    ResourcePropertyLists::uninstall();
    MyAppDelegate* self = this;
    // Clears the pointer only if it still names this delegate, so one made later stays published.
    sharedDelegate.compare_exchange_strong(self, nullptr);
    started_.clear();
    controller_->closeAllDocuments();
}

MyAppDelegate* MyAppDelegate::shared() { return sharedDelegate.load(); }

QString MyAppDelegate::bundleName() const { return InfoList::bundleName(infoList_); }
QAction* MyAppDelegate::menuAbout() const { return window_->menuAbout(); }
QAction* MyAppDelegate::menuHide() const { return window_->menuHide(); }
QAction* MyAppDelegate::menuQuit() const { return window_->menuQuit(); }
QMenu* MyAppDelegate::launchMenu() const { return window_->launchMenu(); }

// --- launch -------------------------------------------------------------------------------------

void MyAppDelegate::applicationDidFinishLaunching() {
    const QString itemsFolder = folder_.embeddedDocumentsFolder();
    embeddedDocs_.clear();
    started_.clear();
    // All parameters go to zero before player mode is set; the other way round would wipe it.
    for (size_t i = 0; i < SharedParameters::kCount; ++i) SharedParameters::setP(i, 0.0f);
    SharedParameters::setP(SharedParameters::kPlayerMode, 1.0f);

    loadExtensions();
    (void)associates();
    guard("deleteTemporaryFiles", [&] { deleteTemporaryFiles(); });

    // Has to come before amendMenus, which builds the launch menu from this list.
    embeddedDocs_ = findEmbeddedDocuments(itemsFolder);
    colorPanel();

    const bool launchMenuUsed = amendMenus();
    std::vector<Ref<VXDocument>> started;
    if (!launchMenuUsed) {
        // A document that does not open is left out, so positions in started_ can differ from
        // those in embeddedDocs_: if the second of three fails, the third is started_[1].
        for (int i = 0; i < embeddedDocs_.size(); ++i)
            if (Ref<VXDocument> doc = startDocumentAtIndex(i)) started.push_back(std::move(doc));
    }
    // A second loop, so that each document gets specialStart only after all of them have been
    // opened and started.
    for (const Ref<VXDocument>& doc : started) guard("specialStart", [&] { PlayerDocument::specialStart(*doc); });
    started_ = std::move(started);
}

// Bounds are checked here, so callers may pass a position that has no document.
Ref<VXDocument> MyAppDelegate::startDocumentAtIndex(int index) {
    if (index < 0 || index >= embeddedDocs_.size()) return nullptr;
    Ref<VXDocument> doc = controller_->openDocument(embeddedDocs_[index], false);
    if (!doc) return nullptr;
    guard("start document", [&] { PlayerDocument::startEmbedded(*doc); });
    return doc;
}

// Reads the information list again, retitles the menus and returns whether the launch menu is in
// use, in which case the launch starts no document.
bool MyAppDelegate::amendMenus() {
    infoList_ = InfoList::read(folder_.infoListPath());
    appSettings_ = InfoList::makeAppSettings(infoList_);
    const QString name = bundleName();
    window_->applicationMenu()->setTitle(name);
    window_->setWindowTitle(name);
    menuAbout()->setText(QStringLiteral("About %1").arg(name));
    menuHide()->setText(QStringLiteral("Hide %1").arg(name));
    menuQuit()->setText(QStringLiteral("Quit %1").arg(name));

    QMenu* menu = launchMenu();
    // Only the lowest bit counts: 1 and 3 use the launch menu, 0 and 2 do not.
    if (appSettings_ & kUseLaunchMenu) {
        for (int i = 0; i < embeddedDocs_.size(); ++i) {
            auto* item = new QAction(launchTitle(embeddedDocs_[i]), menu);
            connect(item, &QAction::triggered, this, [this, item] { launchAction(item); });
            const QList<QAction*> items = menu->actions();
            // Entry i goes in front of whatever stands at position i, so the documents fill the
            // first positions and items already there move behind them. With one item X and
            // documents A and B, the menu becomes A, X and then A, B, X. launchAction relies on
            // this.
            menu->insertAction(i < items.size() ? items[i] : nullptr, item);
        }
        return true;
    }
    window_->menuBar()->removeAction(menu->menuAction());
    return false;
}

// The position in the menu is the document's index, so nothing may be inserted ahead of the
// documents. An action that is not in the menu gives -1 and is ignored.
void MyAppDelegate::launchAction(QAction* sender) {
    const int index = static_cast<int>(launchMenu()->actions().indexOf(sender));
    if (index >= 0) startDocumentAtIndex(index);
}

// Unlike the launch, this neither stores the documents in started_ nor calls specialStart.
void MyAppDelegate::launchAllAction() {
    for (int i = 0; i < embeddedDocs_.size(); ++i) startDocumentAtIndex(i);
}

void MyAppDelegate::openFiles(const QStringList& paths) {
    for (const QString& path : paths)
        if (Ref<VXDocument> doc = controller_->openDocument(path, true)) PlayerDocument::showScenes(*doc);
}

void MyAppDelegate::aboutAction() {
    const QString name = bundleName();
    QMessageBox::about(window_.get(), QStringLiteral("About %1").arg(name),
                       QStringLiteral("%1\nVexilo player %2").arg(name, QStringLiteral(VX_VERSION)));
}

void MyAppDelegate::hideAction() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow()) w->showMinimized();
}

// started_ gives up its references before the controller closes the documents. Closing is asked
// for again on aboutToQuit and in the destructor, so closeAllDocuments must bear being called with
// nothing open.
void MyAppDelegate::quitAction() {
    started_.clear();
    controller_->closeAllDocuments();
    QCoreApplication::quit();
}

// Made on the first call and kept; the window is its parent and deletes it.
QColorDialog* MyAppDelegate::colorPanel() {
    if (!colorPanel_) {
        colorPanel_ = new QColorDialog(window_.get());
        colorPanel_->setOption(QColorDialog::ShowAlphaChannel, true);
        // Not continuous: the colour is taken when the panel is confirmed, not while it moves.
        colorPanel_->setProperty("continuous", false);
    }
    return colorPanel_;
}

// --- shared parameters --------------------------------------------------------------------------

float MyAppDelegate::getP(unsigned index) const { return SharedParameters::getP(index); }

void MyAppDelegate::setP(unsigned index, float value) { SharedParameters::setP(index, value); }

// --- tables ---------------------------------------------------------------------------------------

Associates& MyAppDelegate::associates() const { return applicationAssociates(); }

// The reference is copied under the lock, so the caller's scope stays alive even if another thread
// replaces it.
Ref<Object> MyAppDelegate::scope() const {
    std::lock_guard lock(mutex_);
    return scope_;
}

void MyAppDelegate::setScope(Ref<Object> scope) {
    // Declared before the lock, so it is destroyed after the unlocking: dropping the last
    // reference may run a destructor that comes back here and would block on the mutex.
    Ref<Object> old;
    std::lock_guard lock(mutex_);
    if (scope_.get() == scope.get()) return;
    old = std::exchange(scope_, std::move(scope));
}

ApplicationSettings& MyAppDelegate::settings() { return ApplicationSettings::shared(); }

std::vector<Ref<Quelcom>> MyAppDelegate::depot() const {
    std::lock_guard lock(mutex_);
    return depot_;
}

void MyAppDelegate::clearDepot() {
    // Takes the nodes out under the lock and releases them after it, for the same reason as in
    // setScope.
    std::vector<Ref<Quelcom>> old;
    std::lock_guard lock(mutex_);
    old.swap(depot_);
}

// Null is ignored; a node added twice is kept twice, unlike a class in the repository.
void MyAppDelegate::addToDepot(Quelcom* node) {
    if (!node) return;
    std::lock_guard lock(mutex_);
    depot_.emplace_back(node);
}

std::vector<std::string> MyAppDelegate::repository() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(repository_.size());
    for (const Class* c : repository_) names.push_back(c->name());
    return names;
}

void MyAppDelegate::clearRepository() {
    std::lock_guard lock(mutex_);
    repository_.clear();
}

// Keeps bare pointers in the order of first addition, so a class must outlive its entry; the same
// pointer is stored once.
void MyAppDelegate::addToRepository(const Class* c) {
    if (!c) return;
    std::lock_guard lock(mutex_);
    if (std::find(repository_.begin(), repository_.end(), c) == repository_.end()) repository_.push_back(c);
}

Object* MyAppDelegate::locateResource(const QString& name, const QString& type) const {
    (void)name;
    (void)type;
    return nullptr;  // no extension bundles
}

// The lock is held during the first load, so threads that ask at the same time wait and share one
// result. The picture, even the drawn one, is then kept and the files are not looked at again.
QImage MyAppDelegate::samplePic() {
    std::lock_guard lock(mutex_);
    if (samplePic_.isNull()) {
        for (const char* type : {"png", "tiff", "tif", "jpg"}) {
            const QString path = folder_.resourcePath(QStringLiteral("Sample Pic"), QString::fromLatin1(type));
            if (QFileInfo::exists(path) && samplePic_.load(path)) break;
        }
        if (samplePic_.isNull()) samplePic_ = checkerboard();
    }
    return samplePic_;
}

}  // namespace vx
