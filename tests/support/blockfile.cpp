// One parameter block through a file, for the block tests of every type.
#include "support/blockfile.h"

#include <gtest/gtest.h>

#include "instruments/instrument.h"
#include "songfile/knobfile.h"

namespace zek::test {

void WriteBlockFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                    std::int32_t trailer) {
  std::FILE* out = kfopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(write(out));
  kfwriteplain(&trailer, 4, 1, out);
  kfsaveknobs(out);
  kfclose(out);
}

bool LoadBlockFile(const std::string& path, const char* typeKey, const std::function<bool(std::FILE*)>& load,
                   std::int32_t& trailer, std::string* refusal) {
  std::FILE* in = kfopen(path.c_str(), "rb");
  EXPECT_NE(in, nullptr);
  if (in == nullptr) return false;
  kfsaveknobs(in);
  char key[kTypeNameBytes];
  kfreadplain(key, sizeof key, 1, in);
  EXPECT_STREQ(key, typeKey);
  const bool loaded = load(in);
  kfreadplain(&trailer, 4, 1, in);
  if (refusal != nullptr) *refusal = kfrefused() ? kfrefusal() : "";
  kfclose(in);
  return loaded;
}

}  // namespace zek::test
