#pragma once
// Image values in descriptions. A description names its picture file, a plain name read from the
// description's own folder ("stone.png"), so that an example ships its pictures beside it and a
// description never reaches a file elsewhere. Built documents keep the pixels; describing one
// gives them back as {"png": base64}, which a description may also give.
#include <string>

namespace vx::description {

// The folder that picture names of descriptions built on this thread are read from, for the
// scope's lifetime (none: names are refused).
class PictureFolderScope {
public:
    explicit PictureFolderScope(std::string folder);
    ~PictureFolderScope();
    PictureFolderScope(const PictureFolderScope&) = delete;
    PictureFolderScope& operator=(const PictureFolderScope&) = delete;

private:
    std::string saved_;
};

// The folder of a description file's path ("." for a bare file name).
std::string folderOfDescription(const std::string& descriptionPath);

void registerPictureForm();

}  // namespace vx::description
