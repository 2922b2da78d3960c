// copyfile IN OUT: copies a file, the baseline of the start-up benchmark.
//
// The plain C++ way (standard streams, the C++ run-time library loaded), with
// the same work as a conversion of a tiny file: open, read, write, close.
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: copyfile IN OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::cerr << "copyfile: cannot open the files\n";
    return 1;
  }
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  out.close();
  if (!out) {
    std::cerr << "copyfile: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
