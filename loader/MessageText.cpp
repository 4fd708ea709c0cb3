/*
 * Normalizes line breaks in an error text in one pass.
 */
#include "loader/MessageText.h"

std::string MessageText(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      result += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      result += '\n';
    }
  }
  while (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}
