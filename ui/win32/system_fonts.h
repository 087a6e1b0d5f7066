// What Windows itself says about its fonts: the files the registry's Fonts keys
// list (the machine's and, from Windows 10 on, the user's own), and the families
// GDI knows to cover Japanese.
#pragma once

#include <string>
#include <vector>

namespace kanvo {

// The system's fonts folder (%WINDIR%\Fonts), UTF-8; empty if unknown.
std::string SystemFontsFolder();

// Font files the system lists that may hold a Japanese face, most likely first,
// each once: those whose listed face names include `family` (any letter case),
// then those of the families GDI enumerates for the Japanese character set.
// Vertical faces ("@...") are left out; names relative to the fonts folder are
// made absolute.
std::vector<std::string> SystemJapaneseFontFiles(const std::string& family);

// Every scalable font file the system lists (TrueType and OpenType), in the
// registry's order.
std::vector<std::string> SystemOutlineFontFiles();

}  // namespace kanvo
