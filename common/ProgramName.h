// The program name: the base name of the running executable without its
// extension, links resolved ("Vadrel", "Quillmere"). It is the caption of every
// message box that names no other.
#pragma once

#include <string>

const std::string& ProgramName();

// Folder of the running executable (links resolved), without a trailing slash.
std::string ProgramFolder();

// Tests and embedding programs may fix the name; an empty text restores the default.
void SetProgramName(const std::string& name);
