// The real executable in an application folder of its own: it finds its information list and its
// embedded documents beside itself, clears the temporary files of players that are gone, and
// opens the documents named on its command line.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "AppTestSupport.h"
#include "app/InfoList.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// The player copied into folder (a hard link when the file system allows).
bool installPlayer(const QString& folder) {
    const fs::path from = VX_PLAYER_PATH, to = fs::path(folder.toStdString()) / "orbit";
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, ec);
    return !ec;
}

TEST(PlayerProcessTest, TheExecutableRunsTheApplicationFolderBesideIt) {
    QTemporaryDir cache;
    AppFolder folder(infoList(QStringLiteral("Orbit"), 0), {QStringLiteral("Doc#0.cft")});
    ASSERT_TRUE(installPlayer(folder.path()));
    {
        QFile broken(folder.item("Doc#0.cft"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not an archive");
    }
    // What a player that is gone left behind.
    const fs::path stale = fs::path(cache.path().toStdString()) / "Vexilo" / "999999999";
    fs::create_directories(stale);
    std::ofstream(stale / "temp0") << "old";

    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    player.setProcessEnvironment(env);
    player.setReadChannel(QProcess::StandardError);
    const QString missing = cache.path() + QStringLiteral("/missing.pft");
    player.start(folder.path() + QStringLiteral("/orbit"), {missing});
    ASSERT_TRUE(player.waitForStarted(30000));

    QByteArray err;
    const QByteArray embedded = "Doc#0.cft could not be opened", named = "missing.pft could not be opened";
    QDeadlineTimer deadline(30000);
    while (!(err.contains(embedded) && err.contains(named)) && !deadline.hasExpired() &&
           player.state() == QProcess::Running) {
        if (player.waitForReadyRead(1000)) err += player.readAllStandardError();
    }
    err += player.readAllStandardError();
    EXPECT_TRUE(err.contains(embedded)) << err.toStdString();
    EXPECT_TRUE(err.contains(named)) << err.toStdString();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(player.state(), QProcess::Running);
    player.terminate();
    player.waitForFinished(30000);
}

// What a user types first: --help shows the usage (it is no document to open), and a player
// started where there is no display says so and what to do, rather than abort inside Qt.
TEST(PlayerProcessTest, HelpAndAMissingDisplayAreAnsweredInWords) {
    QProcess help;
    help.start(QStringLiteral(VX_PLAYER_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray usage = help.readAllStandardOutput();
    EXPECT_TRUE(usage.startsWith("usage: vexilo ")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("vexilo-tool render")) << usage.toStdString();
    EXPECT_EQ(help.readAllStandardError(), QByteArray());

    QProcess version;
    version.start(QStringLiteral(VX_PLAYER_PATH), {QStringLiteral("--version")});
    ASSERT_TRUE(version.waitForFinished(30000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_TRUE(version.readAllStandardOutput().startsWith("vexilo ")) << "no version line";

    QTemporaryDir cache;
    QProcess headless;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(variable));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    headless.setProcessEnvironment(env);
    headless.start(QStringLiteral(VX_PLAYER_PATH), {cache.path() + QStringLiteral("/any.pft")});
    ASSERT_TRUE(headless.waitForFinished(30000));
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(headless.exitCode(), 1);
    const QByteArray said = headless.readAllStandardError();
    EXPECT_TRUE(said.startsWith("vexilo: no display")) << said.toStdString();
    EXPECT_TRUE(said.contains("vexilo-tool run")) << said.toStdString();
}

}  // namespace
}  // namespace apptest
