#pragma once
// The four readers behind OpenDecoder. Each returns none when its library
// refuses the file, having released everything it opened.
#include <memory>
#include <string>

#include "port/soundtrack/decoders.h"

namespace port {

std::unique_ptr<Decoder> OpenVorbis(const std::string& path);
std::unique_ptr<Decoder> OpenFlac(const std::string& path);
std::unique_ptr<Decoder> OpenWav(const std::string& path);
std::unique_ptr<Decoder> OpenMp3(const std::string& path);

}  // namespace port
