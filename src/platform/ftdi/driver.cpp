/*
 * Turns an FTDI driver status code into the printable name of its constant, with a fallback name
 * for codes outside the table.
 */
#include "platform/ftdi/driver.h"

namespace platform::ftdi {

const char* StatusName(uint32_t status) {
  // Indexed directly by the status value, so entry i is the name reported for code i.
  static const char* const kNames[kStatusCount] = {
      "FT_OK",
      "FT_INVALID_HANDLE",
      "FT_DEVICE_NOT_FOUND",
      "FT_DEVICE_NOT_OPENED",
      "FT_IO_ERROR",
      "FT_INSUFFICIENT_RESOURCES",
      "FT_INVALID_PARAMETER",
      "FT_INVALID_BAUD_RATE",
      "FT_DEVICE_NOT_OPENED_FOR_ERASE",
      "FT_DEVICE_NOT_OPENED_FOR_WRITE",
      "FT_FAILED_TO_WRITE_DEVICE",
      "FT_EEPROM_READ_FAILED",
      "FT_EEPROM_WRITE_FAILED",
      "FT_EEPROM_ERASE_FAILED",
      "FT_EEPROM_NOT_PRESENT",
      "FT_EEPROM_NOT_PROGRAMMED",
      "FT_INVALID_ARGS",
      "FT_NOT_SUPPORTED",
      "FT_OTHER_ERROR",
  };
  // Any code at or past kStatusCount gets the fallback instead of reading past the table.
  return status < kStatusCount ? kNames[status] : "FT_UNKNOWN_STATUS";
}

}  // namespace platform::ftdi
