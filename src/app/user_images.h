// The user's own toolbar button pictures: a strip of 16 x 15 pictures in a bitmap file the
// user (or the installation) puts in the data folders.
#pragma once

#include <memory>
#include <string>

namespace plat {
class Picture;
}

// "data/UserImages.bmp" in the user's application folder when a copy is there, else in the
// program's.
std::string UserImagesPath();

// The strip as a picture, the classic button face grey (192, 192, 192) see-through; null when
// the file is missing, does not read as a bitmap or is no strip of button pictures.
std::shared_ptr<const plat::Picture> LoadUserImages(const std::string& path);
