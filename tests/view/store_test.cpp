/*
 * Checks that SeparateChannels splits the interleaved store into left and right channels for mono,
 * stereo (even, odd, one or no samples), and three or zero channels, which leave both empty. Each
 * case first splits a stereo store, so leftovers from it would show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "view/tessival_view.h"

namespace {

// Copied out by index so gtest can compare and print it as a vector.
std::vector<std::int16_t> Vec(const SampleChannel& c) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i < c.size(); ++i) v.push_back(c[i]);
  return v;
}

TEST(SeparateChannels, Layouts) {
  struct Row {
    std::uint16_t channels;
    std::vector<std::int16_t> all, left, right;
  };
  const Row rows[] = {
      {1, {5, -7, 32767}, {5, -7, 32767}, {}},
      {2, {0, 1, 2, 3, 4, 5}, {0, 2, 4}, {1, 3, 5}},
      {2, {0, 1, 2, 3, 4}, {0, 2, 4}, {1, 3}},
      {2, {-32768}, {-32768}, {}},
      {2, {}, {}, {}},
      {3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {}},
      {0, {1, 2}, {}, {}},
  };
  for (const auto& r : rows) {
    CTessivalView v;
    // The channels of an earlier file must not survive.
    v.m_wavHeader.numChannels = 2;
    // A hundred zero samples at two channels fill both channels, which the second split must
    // replace.
    v.m_audioData.resize(100);
    v.SeparateChannels();
    v.m_wavHeader.numChannels = r.channels;
    v.m_audioData.Assign(r.all.data(), r.all.size());
    v.SeparateChannels();
    EXPECT_EQ(Vec(v.m_leftChannel), r.left) << r.channels << " channels, " << r.all.size() << " samples";
    EXPECT_EQ(Vec(v.m_rightChannel), r.right) << r.channels << " channels, " << r.all.size() << " samples";
    // The split leaves the interleaved store as assigned.
    EXPECT_EQ(Vec(v.m_audioData), r.all);
  }
}

}  // namespace
