// xmlcopyfile IN OUT: copyfile linked with libxml2, libxslt and libexslt.
//
// It copies the file as copyfile does and never calls the XML libraries
// (the call below is only there so that the linker keeps them): its start-up
// is the least any program that uses them can have, which is the floor under
// Quillmere's start-up.
#include <libexslt/exslt.h>

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc == 4) exsltRegisterAll();  // never in the benchmark
  if (argc < 3) {
    std::cerr << "usage: xmlcopyfile IN OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::cerr << "xmlcopyfile: cannot open the files\n";
    return 1;
  }
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  out.close();
  return out ? 0 : 1;
}
