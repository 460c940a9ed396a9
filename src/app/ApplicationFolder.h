#pragma once
// Where the player finds its own things. The application folder is the folder of the executable;
// beside the executable lie its information list "Info.plist" and its resource folder
// "Resources", whose "VXItems" folder holds the embedded documents:
//
//   <folder>/vexilo                 the executable (any name)
//   <folder>/Info.plist             "CFBundleName", "MakeAppSettings", ...
//   <folder>/Resources/VXItems/     embedded documents ("*.cft", also in sub-folders)
//
// The build lays out build/src/app the same way; a built application is a copy of this tree.
#include <QString>

namespace vx {

class ApplicationFolder {
public:
    // The folder of the running executable.
    static ApplicationFolder ofExecutable();
    explicit ApplicationFolder(QString folder) : folder_(std::move(folder)) {}

    const QString& path() const noexcept { return folder_; }
    QString infoListPath() const { return folder_ + QStringLiteral("/Info.plist"); }
    QString resourceFolder() const { return folder_ + QStringLiteral("/Resources"); }
    QString embeddedDocumentsFolder() const { return resourceFolder() + QStringLiteral("/VXItems"); }
    // A resource file of the application, e.g. "Sample Pic" of type "png".
    QString resourcePath(const QString& name, const QString& type) const;

private:
    QString folder_;
};

}  // namespace vx
