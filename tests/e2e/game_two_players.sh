#!/usr/bin/env bash
# End-to-end test of a two-player game: game_play.sh with both players on their own keys.
# Usage: bash game_two_players.sh RUN_DIR BUILD_DIR
G2_GAME_PLAYERS=2 exec bash "$(dirname "$0")/game_play.sh" "$@"
