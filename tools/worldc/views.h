// worldc's picture verbs: one stage as the game shows it at its start, and a sheet of every stage.
#pragma once

// AREA and STAGE count from 1. data_dir null: ./data, else the build's run folder. Both print
// what went wrong and return 1 on failure, 0 on success.
int render_command(const char* world_path, const char* area_text, const char* stage_text, const char* out_path,
                   const char* data_dir);
int sheet_command(const char* world_path, const char* out_path, const char* data_dir);
