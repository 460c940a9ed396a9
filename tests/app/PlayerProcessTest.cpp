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

}  // namespace
}  // namespace apptest
