// render DOC [--frames N] [--seconds-per-frame S] [--size WxH] --out DIR: loads a document (or
// builds a description in memory), starts it as the player does and, with no display, writes the
// frames of each of its scenes as PNG files: frame k is taken after k x S seconds of document time.
// Without --size each scene keeps the size its operation gives it.
#include <QGuiApplication>
#include <QImage>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "Commands.h"
#include "DocumentSession.h"
#include "DocumentTimeline.h"
#include "HeadlessGui.h"
#include "core/Quelcom.h"
#include "description/DescriptionFiles.h"
#include "files/DocumentFiles.h"
#include "files/DocumentLock.h"
#include "render/Scenic.h"
#include "render/VXScene.h"
#include "render/VXSceneView.h"

namespace vxtool {
namespace {

const char kUsage[] = "usage: vexilo-tool render DOC [--frames N] [--seconds-per-frame S] [--size WxH] --out DIR\n";

bool parseNumber(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

bool parseCount(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && out > 0 && out <= 100000;
}

bool parseSize(const std::string& text, int& w, int& h) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string a = text.substr(0, x), b = text.substr(x + 1);
    return parseCount(a, w) && parseCount(b, h) && w <= 16384 && h <= 16384;
}

// A file-name stem of the scene's name: letters, digits, '-' and '_' kept, the rest '_'.
std::string stemOf(const std::string& name, size_t index) {
    std::string s;
    for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    if (s.empty() || s.find_first_not_of('_') == std::string::npos) s = "scene-" + std::to_string(index + 1);
    return s;
}

struct Options {
    std::string document, out;
    int frames = 1;
    double secondsPerFrame = 0.04;
    int width = 0, height = 0;
};

// Arguments into options; an error message (and status 2) otherwise.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--frames" && hasValue) {
            if (!parseCount(args[++i], o.frames)) error = "--frames needs a whole number from 1 to 100000, not '" + args[i] + "'";
        } else if (a == "--seconds-per-frame" && hasValue) {
            if (!parseNumber(args[++i], o.secondsPerFrame) || o.secondsPerFrame < 0)
                error = "--seconds-per-frame needs a number of seconds, not '" + args[i] + "'";
        } else if (a == "--size" && hasValue) {
            if (!parseSize(args[++i], o.width, o.height)) error = "--size needs WIDTHxHEIGHT in pixels (up to 16384), not '" + args[i] + "'";
        } else if (a == "--out" && hasValue) {
            o.out = args[++i];
        } else if (o.document.empty() && !a.starts_with("--")) {
            o.document = a;
        } else {
            error = "unexpected argument '" + a + "'";
        }
        if (!error.empty()) return false;
    }
    if (o.document.empty() || o.out.empty()) error = "a document and --out DIR are needed";
    return error.empty();
}

}  // namespace

int renderCommand(const std::vector<std::string>& args) {
    Options o;
    std::string error;
    if (!parseOptions(args, o, error)) {
        std::fprintf(stderr, "vexilo-tool: render: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (o.width > 0) vx::Scenic::setViewSizeOverride(std::pair{o.width, o.height});
    const std::unique_ptr<QGuiApplication> gui = makeHeadlessGuiApplication();

    DocumentSession session;
    vx::Ref<vx::VXDocument> doc;
    if (o.document.ends_with(".json")) {
        // Built in memory: its dictionary constants (scene properties among them) stay.
        vx::description::OpenedDescription opened = vx::description::openDescriptionFile(o.document);
        for (const auto& e : opened.errors) std::fprintf(stderr, "vexilo-tool: %s: %s\n", o.document.c_str(), e.text().c_str());
        doc = opened.document;
    } else {
        vx::DocumentFiles::Opened opened = session.open(o.document);
        doc = opened.document;
    }
    if (!doc) return 1;

    std::vector<vx::Ref<vx::VXScene>> scenes;
    std::vector<std::string> stems;
    {
        vx::DocumentLock hold(*doc);
        std::map<std::string, int> used;
        for (vx::Quelcom* n : doc->allQuelcoms()) {
            auto* scene = vx::as<vx::VXScene>(n);
            if (!scene || !scene->view() || !scene->operation()) continue;
            std::string stem = stemOf(scene->nameText(), scenes.size());
            if (int k = used[stem]++) stem += "-" + std::to_string(k + 1);
            scenes.emplace_back(scene);
            stems.push_back(stem);
        }
    }
    if (scenes.empty()) {
        std::fprintf(stderr, "vexilo-tool: %s: the document has no scene to render; nothing written\n", o.document.c_str());
        doc->close();
        return 1;
    }
    // Made once there is something to write in it.
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec || !std::filesystem::is_directory(o.out)) {
        std::fprintf(stderr, "vexilo-tool: %s: cannot make the folder (%s)\n", o.out.c_str(), ec.message().c_str());
        doc->close();
        return 1;
    }

    // Each frame shows what is due by its time, and nothing later.
    DocumentTimeline timeline(*doc, session.mainLoop());
    startDocument(*doc);
    int status = 0;
    for (int k = 0; k < o.frames; ++k) {
        const double at = k * o.secondsPerFrame;
        timeline.runTo(at, vx::durationFromSeconds(at + 10.0));
        // The frames of a finished pass, not of one half drawn.
        vx::DocumentLock hold(*doc);
        for (size_t i = 0; i < scenes.size(); ++i) {
            vx::VXSceneView& view = *scenes[i]->view();
            if (view.lastDisplay() == 0 && k == 0)
                std::fprintf(stderr, "vexilo-tool: scene '%s' has drawn no frame (see vexilo-tool check)\n", stems[i].c_str());
            char name[32];
            std::snprintf(name, sizeof name, "-%04d.png", k);
            const std::string path = (std::filesystem::path(o.out) / (stems[i] + name)).string();
            const QImage image = view.frameImage();
            if (!image.save(QString::fromStdString(path), "PNG")) {
                std::fprintf(stderr, "vexilo-tool: %s: cannot write the picture\n", path.c_str());
                status = 1;
                continue;
            }
            std::printf("%s %d x %d\n", path.c_str(), image.width(), image.height());
        }
    }
    doc->close();
    return status;
}

}  // namespace vxtool
