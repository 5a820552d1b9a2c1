// The game's own songs, as built into the run folder: they play, loop, use drums and never clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "midi/midi.h"

namespace {

std::vector<uint8_t> read_song(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  fclose(f);
  return bytes;
}

class GameSongs : public ::testing::TestWithParam<const char*> {};

TEST_P(GameSongs, PlaysThroughLoopsAndStaysBelowClipping) {
  std::vector<uint8_t> song = read_song(std::string(G2_RUN_DIR) + "/world/" + GetParam());
  if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
  ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(midi_play(song.data(), song.size()), 1);
  std::vector<int16_t> block(2 * 1024);
  long frames = 0, clipped = 0;
  double sum_squares = 0;
  bool drums = false;
  while (sequencer.restarts == 0 && frames < 300L * MUSIC_SAMPLE_RATE) {
    std::fill(block.begin(), block.end(), 0);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block.data());
    fm_render(bytes, int(block.size() * 2));
    fm_gain_stage(bytes, int(block.size() * 2));
    for (int16_t s : block) {
      clipped += s == 32767 || s == -32768;
      sum_squares += double(s) * s;
    }
    drums = drums || (fm_registers[0xBD] & 0x1F) != 0;
    frames += 1024;
  }
  std::string printed = testing::internal::GetCapturedStdout();
  fm_music_shutdown();
  const double seconds = double(frames) / MUSIC_SAMPLE_RATE;
  EXPECT_EQ(sequencer.restarts, 1u) << "the song should end and start again";
  EXPECT_GT(seconds, 10.0);
  EXPECT_LT(seconds, 120.0);
  EXPECT_EQ(clipped, 0);
  const double rms = std::sqrt(sum_squares / double(block.size()) / double(frames / 1024));
  EXPECT_GT(rms, 2000.0);  // well above silence: about -24 dB of full scale or louder
  EXPECT_TRUE(drums);
  EXPECT_EQ(printed.find("failed"), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(Built, GameSongs, ::testing::Values("AREA1.MID", "AREA2.MID", "AREA3.MID", "AREA4.MID",
                                           "AREA5.MID", "THEEND.MID"));

}  // namespace
