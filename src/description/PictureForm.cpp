/*
 * Reads and writes the value of a VXImage node in a description. Describing a node turns its
 * picture into PNG text in base64; applying a value accepts that form, a file name or null and
 * hands the resulting picture to the node. File names are resolved against a folder held per
 * thread, which a PictureFolderScope installs and later puts back. So the scope must be alive on
 * the building thread while values are applied. Both directions need a shared image codec to be
 * registered first.
 */
#include "description/PictureForm.h"

#include <filesystem>
#include <utility>

#include "description/NodeForms.h"
#include "description/ValueJson.h"
#include "geometry/ImageCodec.h"
#include "geometry/Picture.h"
#include "geometry/VXImage.h"

namespace vx::description {

namespace {

thread_local std::string pictureFolder;

// A name of a file in the folder itself: no separator, no hidden or parent entry.
bool isPlainName(const std::string& name) {
    // The test for empty comes first because front() needs a character. A backslash separates
    // folders on some platforms, and a NUL would end the path early in a C file call.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool fail(Errors& errors, const JsonPath& path, std::string message) {
    errors.push_back({path.text(), std::move(message)});
    return false;
}

// Null stands for a node with no picture, a picture with no representations, or no codec.
// Otherwise just the first representation is encoded.
Json describePicture(const Quelcom& node, const NodeLinks&) {
    const Picture* picture = static_cast<const VXImage&>(node).image();
    const ImageCodec* codec = ImageCodec::shared();
    if (!picture || picture->representations().empty() || !codec) return nullptr;
    const std::vector<uint8_t> png = codec->encodePNG(*picture->representations().front());
    return Json({{"png", base64Encode(png)}});
}

// Each failure returns before setImage, so a refused value leaves the node's present picture as it
// was. A null value gets through with no bitmap and so clears the picture.
bool applyPicture(const Json& v, Quelcom& node, NodeLinks&, const JsonPath& path, Errors& errors) {
    const ImageCodec* codec = ImageCodec::shared();
    if (!codec) return fail(errors, path, "pictures cannot be read here: no image reader is registered");
    Ref<Bitmap> bitmap;
    if (v.is_string()) {
        const std::string name = v.get<std::string>();
        if (!isPlainName(name))
            return fail(errors, path, "a picture is named by a plain file name beside the description, not \"" + name + "\"");
        if (pictureFolder.empty()) return fail(errors, path, "this description has no folder to read the picture \"" + name + "\" from");
        const std::filesystem::path file = std::filesystem::path(pictureFolder) / name;
        bitmap = codec->readFile(file.string());
        if (!bitmap) return fail(errors, path, "no picture could be read from " + file.string());
    } else if (v.is_object() && v.size() == 1 && v.contains("png") && v["png"].is_string()) {
        std::vector<uint8_t> bytes;
        if (base64Decode(v["png"].get<std::string>(), bytes)) bitmap = codec->decode(bytes);
        // Malformed base64 and bytes that decode to no picture both end here, since either leaves
        // the bitmap null.
        if (!bitmap) return fail(errors, path / "png", "not base64 text of a picture");
    } else if (!v.is_null()) {
        return fail(errors, path, "the value of a VXImage is a picture file's name or {\"png\": base64}, not " + kindOf(v));
    }
    static_cast<VXImage&>(node).setImage(bitmap ? make<Picture>(std::move(bitmap)) : nullptr);
    return true;
}

}  // namespace

// The exchange keeps the previous folder while installing the new one, so nested scopes unwind in
// reverse order.
PictureFolderScope::PictureFolderScope(std::string folder) : saved_(std::exchange(pictureFolder, std::move(folder))) {}
PictureFolderScope::~PictureFolderScope() { pictureFolder = std::move(saved_); }

// "a/b.json" gives "a". A bare "b.json" has an empty parent, which must become "." because
// applyPicture takes an empty folder to mean that names are refused.
std::string folderOfDescription(const std::string& descriptionPath) {
    const std::filesystem::path parent = std::filesystem::path(descriptionPath).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

void registerPictureForm() { registerValueForm(VXImage::staticClass(), {describePicture, applyPicture}); }

}  // namespace vx::description
