/*
 * Handles the raw status reply. Decode and encode are plain byte copies of the packed 241-byte
 * layout, checked only for length. The other helpers derive the channel list, the sample clock and
 * the text reporting a mode command's effect from one or two status blocks.
 */
#include "recorder/status_block.h"

#include <cstring>

namespace recorder {

bool DecodeStatus(const uint8_t* bytes, size_t count, StatusBlock& out) {
  if (bytes == nullptr || count < kStatusReplySize) return false;
  std::memcpy(&out, bytes, kStatusReplySize);
  return true;
}

bool EncodeStatus(const StatusBlock& status, uint8_t* out, size_t capacity) {
  if (out == nullptr || capacity < kStatusReplySize) return false;
  std::memcpy(out, &status, kStatusReplySize);
  return true;
}

ChannelList ChannelsFromMask(uint8_t mask) {
  ChannelList list;
  for (uint8_t ch = 0; ch < 8; ++ch) {
    // Mask 0x0B gives Count 3 and Numbers 0, 1, 3, with the rest staying 15.
    if (mask & (1u << ch)) list.Numbers[list.Count++] = ch;
  }
  return list;
}

uint32_t SampleClock(const StatusBlock& s) {
  uint32_t best = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t f = s.Freq[i];
    // If all eight frequencies are zero, the result is 0.
    if (f > best) best = f;
  }
  return best;
}

StatusBlock& GlobalStatus() {
  static StatusBlock status{};
  return status;
}

std::string ModeOutcomeText(uint8_t mode, const StatusBlock& before, const StatusBlock& after) {
  // Both flags set reads as recording, either one alone as ADC on, and neither as stopped.
  const uint8_t working = after.sysRG & (kRgAdcOn | kRgWaiting);
  std::string text = working == (kRgAdcOn | kRgWaiting) ? "по статусу Unit в режиме регистрации"
                     : working != 0 ? "по статусу у Unit'а включено АЦП"
                                    : "по статусу Unit остановлен";
  if (mode == 3) {
    // An erased FAT starts again from its first page and file; a recording started since may have
    // added a file to it.
    if (after.Files < before.Files || after.LastPgFat < before.LastPgFat) {
      text += "; FAT стёрт";
    } else if (after.Files == 0) {
      text += "; FAT пуст";
    } else {
      text += "; FAT не стёрт (файлов: " + std::to_string(after.Files) + ")";
    }
  }
  return text + ";";
}

}  // namespace recorder
