#include "FuzzInput.h"
#include "catalogue/ScryfallBulkCardReader.h"
#include "model/JsonCoding.h"

#include <string>
#include <string_view>
#include <vector>

using namespace qm;

// A bulk file: the array is split into records and each record is checked, or a
// DecodingError says where it went wrong. Both padding cases of the record parser are run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string padded(reinterpret_cast<const char*>(data), size);
  const std::size_t length = padded.size();
  padded.append(64, '\0');
  const std::string_view json(padded.data(), length);
  ScryfallBulkRecordParser parser;
  try {
    auto source = ScryfallBulkSource::inMemory(json);
    std::size_t index = 0;
    bool more = true;
    while (more) {
      std::vector<std::string_view> records;
      more = source->next(records, 3);
      for (const std::string_view record : records) {
        try {
          // Unpadded: the parser must copy what it cannot read past.
          const std::string copy(record);
          parser.parse(copy, index, false);
          parser.parse(record, index, true);
        } catch (const DecodingError&) {
        }
        ++index;
      }
      if (!records.empty()) source->doneBefore(records.back());
    }
  } catch (const DecodingError&) {
  }
  return 0;
}
