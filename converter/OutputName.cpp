/*
 * Walks back three characters from the end of the name and puts "xml" after what is left.
 */
#include "converter/OutputName.h"

#include "common/RunTimeError.h"

std::string DeriveOutputName(const std::string& input_name) {
  size_t cut = input_name.size();
  for (int chars = 0; chars < 3; ++chars) {
    if (cut == 0) {
      throw RunTimeError::InvalidProcedureCall("the input name '" + input_name +
                                               "' is too short to derive an output name from");
    }
    // Passes over continuation bytes (10xxxxxx) to the lead byte, so a two-byte "é" counts once.
    do {
      --cut;
    } while (cut > 0 && (static_cast<unsigned char>(input_name[cut]) & 0xC0) == 0x80);
  }
  return input_name.substr(0, cut) + "xml";
}
