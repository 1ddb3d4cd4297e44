#include "console/console.h"

#include <string>

namespace splix {

std::string Field(int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

std::string Shown(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return shown;
}

void TextChannel::Control(char control) {
  switch (control) {
    case '+':
      pending_ += '\r';
      break;
    case '&':
      return;  // the column stays where it is
    case '0':
      pending_ += "\r\n\n";
      break;
    case '1':
      pending_ += "\r\n\f";
      break;
    default:
      if (control >= '2' && control <= '9') {
        pending_ += '\r';
        pending_.append(control - '0' + 1, '\n');
      } else {
        pending_ += "\r\n";
      }
      break;
  }
  column_ = 1;
}

void TextChannel::Flush() {
  last_was_write_ = true;
  if (pending_.empty()) return;
  int32_t status = device_->Write(pending_.data(), pending_.size());
  pending_.clear();
  if (status != 0) on_failure_(status, where_);
}

void TextChannel::Record(std::string_view text) {
  if (text.empty()) {
    pending_ += "\r\n";
    column_ = 1;
  } else {
    Control(text[0]);
    pending_.append(text.substr(1));
    column_ += static_cast<int>(text.size()) - 1;
  }
  Flush();
}

void TextChannel::Message(std::initializer_list<Item> items) {
  Control(' ');
  bool first = true;
  for (const Item& item : items) {
    std::string number;
    std::string_view text = item.text;
    if (item.is_number) {
      number = Field(item.number, 12);
      text = number;
    }
    if (!first && column_ + static_cast<int>(text.size()) > 81) Control(' ');
    pending_.append(text);
    column_ += static_cast<int>(text.size());
    first = false;
  }
  Flush();
}

void TextChannel::CLEANPL() {
  Record("+" + std::string(79, ' ') + "\r");
}

void TextChannel::Close() {
  if (closed_) return;
  closed_ = true;
  if (!last_was_write_) return;
  pending_ += "\r\n";
  Flush();
}

}  // namespace splix
