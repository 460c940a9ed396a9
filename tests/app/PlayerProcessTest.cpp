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
#include "description/DescriptionFiles.h"
#include "files/DocumentFormats.h"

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

// The player's stderr as it opens `files`, read until the last of them, a missing file, is
// reported: the documents before it have loaded and run their first pass by then.
QByteArray stderrUntilMissingReported(const QStringList& arguments) {
    QProcess player;
    player.setReadChannel(QProcess::StandardError);
    player.start(QStringLiteral(VX_PLAYER_PATH), arguments);
    if (!player.waitForStarted(30000)) return "not started";
    QByteArray err;
    QDeadlineTimer deadline(30000);
    while (!err.contains("missing.pft could not be opened") && !deadline.hasExpired() && player.state() == QProcess::Running)
        if (player.waitForReadyRead(1000)) err += player.readAllStandardError();
    player.terminate();
    player.waitForFinished(30000);
    return err;
}

// A document with an Explicit container, which logs a line at each computation, and a document
// that does not load: the player's stderr shows the failure but not the routine lines, which
// --verbose lets through.
TEST(PlayerProcessTest, RoutineLinesAreLeftToVerbose) {
    QTemporaryDir dir;
    const QString doc = dir.path() + QStringLiteral("/box.pft"), missing = dir.path() + QStringLiteral("/missing.pft");
    std::vector<uint8_t> bytes;
    const auto built = vx::description::buildDocumentBytes(vx::description::Json::parse(R"({"version": 1, "nodes": [
        {"name": "a", "value": 3, "father": "box"},
        {"name": "box", "class": "ExplicitContainer", "operation": "Explicit", "contents": ["a"]}]})"),
                                                           vx::DocumentFormats::kPimFormat, bytes);
    ASSERT_TRUE(built.ok());
    {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    QByteArray err = stderrUntilMissingReported({doc, missing});
    ASSERT_TRUE(err.contains("missing.pft could not be opened")) << err.toStdString();
    EXPECT_FALSE(err.contains("Explicit performOperation was here")) << err.toStdString();
    EXPECT_FALSE(err.contains("run loop did terminate")) << err.toStdString();
    EXPECT_FALSE(err.contains("--verbose")) << err.toStdString();
    // The failure is said once, with the file's name.
    EXPECT_EQ(err.count("No such file or directory"), 1) << err.toStdString();

    err = stderrUntilMissingReported({QStringLiteral("--verbose"), doc, missing});
    ASSERT_TRUE(err.contains("missing.pft could not be opened")) << err.toStdString();
    EXPECT_TRUE(err.contains("Explicit performOperation was here")) << err.toStdString();
    EXPECT_TRUE(err.contains("Document run loop did terminate")) << err.toStdString();
    // --verbose is an option, not a document to open.
    EXPECT_FALSE(err.contains("--verbose could not be opened")) << err.toStdString();
}

}  // namespace
}  // namespace apptest
