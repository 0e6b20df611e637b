// One parameter block through a file, for the block tests of every type.
#include "support/blockfile.h"

#include <gtest/gtest.h>

#include "instruments/instrument.h"

namespace zek::test {

// ASSERT_TRUE returns from this void helper, so a file that cannot be created ends it before
// `write` runs. A failed `write` is only recorded, and the trailer is still written after it.
void WriteBlockFile(const std::string& path, const std::function<bool(KnobWriter&)>& write, std::int32_t trailer) {
  KnobWriter out;
  ASSERT_TRUE(out.CreateFile(path.c_str()));
  EXPECT_TRUE(write(out));
  // The trailer follows the block's last byte directly. A load that reads a different number of
  // bytes therefore gets a wrong trailer back in LoadBlockFile.
  out.WritePlain(&trailer, 4);
  out.SaveKnobs();
  out.Close();
}

bool LoadBlockFile(const std::string& path, const char* typeKey, const std::function<bool(SongReader&)>& load,
                   std::int32_t& trailer, std::string* refusal) {
  SongReader in;
  if (!in.OpenFile(path.c_str())) {
    // ADD_FAILURE records the failure without returning, since ASSERT cannot be used in a function
    // that returns bool.
    ADD_FAILURE() << path << ": " << in.OpenError();
    return false;
  }
  in.ReadKnobHeader();
  char key[kTypeNameBytes];
  in.ReadPlain(key, sizeof key);
  EXPECT_STREQ(key, typeKey);
  const bool loaded = load(in);
  in.ReadPlain(&trailer, 4);
  if (refusal != nullptr) *refusal = in.Refused() ? in.Refusal() : "";
  in.Close();
  return loaded;
}

}  // namespace zek::test
