// The block framing facts of every registered type, one row per type key.
#include "types/blockfacts.h"

namespace zek::test {
namespace {

constexpr std::array<std::int32_t, 5> Same(std::int32_t bytes) { return {bytes, bytes, bytes, bytes, bytes}; }

const BlockFacts kFacts[] = {
    {"xnes", Same(64 + 4792), Same(4792), {4788}, true, {}, 4780},
    {"chip", Same(64 + 3316), Same(3316), {3312}, true, {}, 3300},
    {"protobass", Same(64 + 40), Same(40), {}, true, {}},
    // A new swave's slot 0 holds its 5000-frame default tone, two bytes a frame.
    {"swave", Same(64 + 240 + 2 * 5000), Same(240), {}, false, {{96, 4 * 12}}},
    {"vsmp", Same(64 + 2296), Same(2296), {}, false, {{2288, 4}}, 2248},
    // ZEK01 and ZEK02 lack the filter and resonance, ZEK03 the high-pass.
    {"gapan", {1056, 1056, 1064, 1068, 1068}, {1056, 1056, 1064, 1068, 1068}, {}, true, {}},
};

}  // namespace

const BlockFacts* FindBlockFacts(const std::string& key) {
  for (const BlockFacts& facts : kFacts) {
    if (facts.key == key) return &facts;
  }
  return nullptr;
}

std::vector<std::int32_t> AcceptedBlockBytes(const BlockFacts& facts, int nameBytes, int versionIndex) {
  std::vector<std::int32_t> sizes = {facts.newBlockBytes[static_cast<std::size_t>(versionIndex)]};
  for (std::int32_t older : facts.olderParamBytes) sizes.push_back(nameBytes + older);
  return sizes;
}

}  // namespace zek::test
