// The store of echo rings kept for reuse.
#include "effects/gapan/echoringstore.h"

#include <mutex>
#include <vector>

namespace zek {
namespace {

struct Store {
  std::mutex mutex;
  std::vector<float*> rings;  // each from new float[kEchoRingStoreFrames]
};

// Never destroyed: echoes that outlive static destruction still give their rings back to it.
// Its rings stay reachable, so a leak checker does not count them.
Store& TheStore() {
  static Store* const store = new Store;
  return *store;
}

// Writes one value into every 4 KB page of fresh memory, so that the system maps the pages now,
// on the loading thread, and the audio thread never takes a page fault on a ring's first use.
void MakeResident(float* values, std::int32_t count) {
  constexpr std::int32_t kPageFloats = 4096 / static_cast<std::int32_t>(sizeof(float));
  volatile float* const touch = values;
  for (std::int32_t i = 0; i < count; i += kPageFloats) touch[i] = 0.0f;
}

}  // namespace

void EchoRingGiveBack::operator()(float* ring) const {
  if (ring == nullptr) return;
  Store& store = TheStore();
  {
    const std::lock_guard<std::mutex> lock(store.mutex);
    if (store.rings.size() < static_cast<std::size_t>(kEchoRingsKept)) {
      if (store.rings.capacity() == 0) store.rings.reserve(static_cast<std::size_t>(kEchoRingsKept));
      store.rings.push_back(ring);
      return;
    }
  }
  delete[] ring;
}

EchoRing TakeEchoRing() {
  Store& store = TheStore();
  {
    const std::lock_guard<std::mutex> lock(store.mutex);
    if (!store.rings.empty()) {
      float* const ring = store.rings.back();
      store.rings.pop_back();
      return EchoRing(ring);
    }
  }
  EchoRing ring(new float[kEchoRingStoreFrames]);
  MakeResident(ring.get(), kEchoRingStoreFrames);
  return ring;
}

std::int32_t EchoRingsKept() {
  Store& store = TheStore();
  const std::lock_guard<std::mutex> lock(store.mutex);
  return static_cast<std::int32_t>(store.rings.size());
}

void FreeKeptEchoRings() {
  Store& store = TheStore();
  const std::lock_guard<std::mutex> lock(store.mutex);
  for (float* ring : store.rings) delete[] ring;
  store.rings.clear();  // keeps its capacity, so giving a ring back never allocates again
}

}  // namespace zek
