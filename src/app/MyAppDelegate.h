#pragma once
// The application's delegate: the launch of the player and its process-wide services.
//
// The launch sets player mode (p[12] = 1), removes the temporary files of players that are gone,
// collects the embedded documents of the application folder, titles the menus from the
// information list and either starts every embedded document (then sends each `specialStart`)
// or lists them in the launch menu ("MakeAppSettings" has the bit of value 1).
//
// Services reached through the application's delegate: the shared parameter table p, the current
// scope, the associates table, the application settings, the depot and class repository, the
// sample picture and the temporary files. The update threads read and write them while documents
// load, save and update, so the tables have locks.
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ApplicationFolder.h"
#include "app/TemporaryFiles.h"
#include "platform/Ref.h"

class QAction;
class QColorDialog;
class QMenu;

namespace vx {

class ApplicationSettings;
class Associates;
class Class;
class MutableDictionary;
class Object;
class PlayerWindow;
class Quelcom;
class VXDocController;
class VXDocument;

class MyAppDelegate : public QObject {
    Q_OBJECT
public:
    // The bit of value 1 of "MakeAppSettings": list the embedded documents in the launch menu.
    static constexpr long long kUseLaunchMenu = 1;

    explicit MyAppDelegate(ApplicationFolder folder = ApplicationFolder::ofExecutable(), QObject* parent = nullptr);
    ~MyAppDelegate() override;

    // The application's delegate (none before one is made).
    static MyAppDelegate* shared();

    // --- launch and menus --------------------------------------------------------------------------
    void applicationDidFinishLaunching();
    // Opens embedded document index and starts it; none when there is no such document or it
    // cannot be opened.
    Ref<VXDocument> startDocumentAtIndex(int index);
    bool amendMenus();
    void launchAction(QAction* sender);
    void launchAllAction();
    // Documents named on the command line, opened after the launch.
    void openFiles(const QStringList& paths);
    void aboutAction();
    void hideAction();
    // Closes every document, then ends the event loop.
    void quitAction();

    const ApplicationFolder& applicationFolder() const noexcept { return folder_; }
    const QStringList& embeddedDocs() const noexcept { return embeddedDocs_; }
    long long appSettings() const noexcept { return appSettings_; }
    QString bundleName() const;
    // The documents the launch started, in order.
    const std::vector<Ref<VXDocument>>& startedDocuments() const noexcept { return started_; }
    PlayerWindow& mainWindow() const { return *window_; }
    QAction* menuAbout() const;
    QAction* menuHide() const;
    QAction* menuQuit() const;
    QMenu* launchMenu() const;
    VXDocController& documentController() const { return *controller_; }
    // The colour panel: with an opacity control, not continuous.
    QColorDialog* colorPanel();

    // --- shared parameters ------------------------------------------------------------------------
    float getP(unsigned index) const;
    void getP(unsigned index, float& into) const { into = getP(index); }
    void setP(unsigned index, float value);

    // --- tables ------------------------------------------------------------------------------------
    Associates& associates() const;
    Ref<Object> scope() const;
    void setScope(Ref<Object> scope);
    // The process's application settings (platform/ApplicationSettings.h).
    ApplicationSettings& settings();
    std::vector<Ref<Quelcom>> depot() const;
    void clearDepot();
    void addToDepot(Quelcom* node);
    // The names of the classes in the repository.
    std::vector<std::string> repository() const;
    void clearRepository();
    void addToRepository(const Class* c);
    // Extension bundles: the player loads none.
    void loadExtensions() {}
    Object* locateResource(const QString& name, const QString& type) const;
    // The resource image "Sample Pic" (png, tiff or jpg in the resource folder); a drawn
    // checkerboard when the application has none.
    QImage samplePic();

    // --- temporary files -------------------------------------------------------------------------
    std::string newTemporaryFile() { return temporaryFiles_.newTemporaryFile(); }
    std::optional<std::string> newTemporaryFileWithData(std::span<const uint8_t> bytes) {
        return temporaryFiles_.newTemporaryFileWithData(bytes);
    }
    void deleteTemporaryFiles() { temporaryFiles_.deleteTemporaryFiles(); }
    TemporaryFiles& temporaryFiles() noexcept { return temporaryFiles_; }

    // The player has no starting-point window.
    void showStartingPoint(bool show) { (void)show; }

private:
    ApplicationFolder folder_;
    QVariantMap infoList_;
    QStringList embeddedDocs_;
    long long appSettings_ = 0;
    std::vector<Ref<VXDocument>> started_;
    std::unique_ptr<PlayerWindow> window_;
    std::unique_ptr<VXDocController> controller_;
    QColorDialog* colorPanel_ = nullptr;
    TemporaryFiles temporaryFiles_;

    mutable std::mutex mutex_;
    Ref<Object> scope_;
    std::vector<Ref<Quelcom>> depot_;
    std::vector<const Class*> repository_;
    QImage samplePic_;
};

}  // namespace vx
