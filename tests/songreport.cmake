# The songs report's readers are unit-tested against small songs built in memory; the report
# itself checks the built songs: no two share a section's chord progression, no key serves more
# than three, no peak reaches -4 dB and every form matches its file's bars.
if(TARGET test_songreport)
  target_link_libraries(test_songreport PRIVATE songreport_core)
endif()
if(G2_UNIT_TESTS AND TARGET songreport AND TARGET music)
  # Each song's own checks (form, peak, parts against the lead, jumps) render it and each of its
  # parts, a minute or more of one core under the sanitizers: one test per song, so that they
  # spread over the cores, started among the first (see G2_LONG_TEST_PROGRAMS). The checks across
  # songs (keys, shared progressions, the backbeat) render nothing and read every song at once.
  file(GLOB G2_REPORT_SONGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/music/*.abc)
  foreach(song ${G2_REPORT_SONGS})
    get_filename_component(name ${song} NAME_WE)
    add_test(NAME songs_report_${name}
      COMMAND songreport --check ${CMAKE_SOURCE_DIR}/assets/music ${G2_RUN_DIR}/world ${name})
    set_tests_properties(songs_report_${name} PROPERTIES SKIP_RETURN_CODE 77 COST 50)
  endforeach()
  add_test(NAME songs_report
    COMMAND songreport --check --no-levels ${CMAKE_SOURCE_DIR}/assets/music ${G2_RUN_DIR}/world)
  set_tests_properties(songs_report PROPERTIES SKIP_RETURN_CODE 77)
endif()
if(G2_UNIT_TESTS AND TARGET songreport AND TARGET music)
  # The check fails on a song played twice under two names (every section shared, one key twice
  # more) and passes on the song alone, and so it does without rendering (--no-levels); each run
  # works in a folder of its own.
  add_test(NAME songs_report_finds_a_copied_song
    COMMAND bash -c "set -u; d=$(mktemp -d) && trap 'rm -rf \"$d\"' EXIT && \
for n in ONE TWO; do cp \"$1/AREA8.abc\" \"$d/$n.abc\" && cp \"$2/AREA8.MID\" \"$d/$n.MID\" || exit 2; done; \
\"$0\" --check \"$d\" \"$d\" ONE > \"$d/one.txt\" || { cat \"$d/one.txt\"; exit 3; }; \
\"$0\" --check \"$d\" \"$d\" > \"$d/both.txt\"; s=$?; cat \"$d/both.txt\"; \
[ $s -eq 1 ] && grep -q 'ONE A (8 bars) and TWO A (8 bars)' \"$d/both.txt\" || exit 1; \
\"$0\" --check --no-levels \"$d\" \"$d\" > \"$d/quick.txt\"; s=$?; cat \"$d/quick.txt\"; \
[ $s -eq 1 ] && grep -q 'ONE A (8 bars) and TWO A (8 bars)' \"$d/quick.txt\" && grep -q 'check FAILED' \"$d/quick.txt\""
    $<TARGET_FILE:songreport> ${CMAKE_SOURCE_DIR}/assets/music ${G2_RUN_DIR}/world)
endif()
if(TARGET test_instrument_bank)
  target_link_libraries(test_instrument_bank PRIVATE instrument_probe)
endif()
if(G2_UNIT_TESTS AND TARGET songreport AND TARGET music)
  # The part check through a song's mix notes, on copies in a folder of their own: naming the
  # drone the lead puts the oboe over it; without its texture note AREA4's birds are lost; without
  # its break note AREA18's band coming back after the bass break is a jump.
  add_test(NAME songs_report_checks_levels_against_the_lead
    COMMAND bash -c "set -u; d=$(mktemp -d) && trap 'rm -rf \"$d\"' EXIT; \
while IFS='|' read -r song edit want; do \
  sed \"$edit\" \"$1/$song.abc\" > \"$d/$song.abc\" && cp \"$2/$song.MID\" \"$d/$song.MID\" || exit 2; \
  \"$0\" --check \"$d\" \"$d\" \"$song\" > \"$d/out.txt\"; s=$?; \
  grep -qE \"$want\" \"$d/out.txt\" && [ $s -eq 1 ] || { echo \"$song ($edit): status $s\"; cat \"$d/out.txt\"; exit 1; }; \
done <<'CASES'
AREA5|1i % lead: drone|oboe .*OVER the lead
AREA4|/^% texture:/d|birds .*LOST under the lead
AREA18|/^% break:/d|JUMP
CASES"
    $<TARGET_FILE:songreport> ${CMAKE_SOURCE_DIR}/assets/music ${G2_RUN_DIR}/world)
endif()
if(G2_UNIT_TESTS AND TARGET songreport AND TARGET midipatch AND ABC2MIDI)
  # Three small songs in three keys open with one four-bar progression (I IV V I) and then part:
  # two of them pass the check, all three fail it on that phrase. Built here, in a folder of
  # their own, as the game's songs are (abc2midi, then midipatch).
  add_test(NAME songs_report_fails_on_a_progression_of_three_songs
    COMMAND bash -c "set -u; d=$(mktemp -d) && trap 'rm -rf \"$d\"' EXIT; \
while read -r name key bars; do \
  printf 'X:1\\nT:%s\\nM:4/4\\nL:1/8\\nQ:1/4=120\\nP:A\\nK:%s\\nP:A\\nV:1 name=\"organ\"\\n%%%%MIDI program 19\\n%s\\n' \
    \"$name\" \"$key\" \"$bars\" > \"$d/$name.abc\" && \
  \"$1\" \"$d/$name.abc\" -o \"$d/$name.raw\" -silent && \"$2\" \"$d/$name.raw\" \"$d/$name.MID\" > /dev/null || exit 2; \
done <<'SONGS'
S1 C C8 | F8 | G8 | C8 | A8 | E8 | F8 | G8 |
S2 D D8 | G8 | A8 | D8 | B8 | E8 | C8 | D8 |
S3 E E8 | A8 | B8 | E8 | G8 | D8 | C8 | B8 |
SONGS
\"$0\" --check \"$d\" \"$d\" S1 S2 > \"$d/two.txt\" || { cat \"$d/two.txt\"; exit 3; }; \
\"$0\" --check \"$d\" \"$d\" > \"$d/three.txt\"; s=$?; cat \"$d/three.txt\"; \
[ $s -eq 1 ] && grep -q 'I-IV-V-I (from its first chord) in 3 songs: S1 bar 1; S2 bar 1; S3 bar 1;' \"$d/three.txt\" && \
grep -q 'sections sharing a chord progression: none' \"$d/three.txt\" && grep -q 'check FAILED: 1 failure$' \"$d/three.txt\""
    $<TARGET_FILE:songreport> ${ABC2MIDI} $<TARGET_FILE:midipatch>)
endif()
if(G2_UNIT_TESTS AND TARGET songreport AND TARGET music)
  # These two render three songs each: started among the first, with the songs' own tests.
  set_tests_properties(songs_report_finds_a_copied_song songs_report_checks_levels_against_the_lead
    PROPERTIES COST 50)
endif()
