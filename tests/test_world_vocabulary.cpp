// Tests of the world's shared words: enemy entries, item names, password characters, the magic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "world/world_file.h"

namespace {

// Each case gives a kind, direction and cell, and the full entry make_enemy_entry must build from
// them.
TEST(EnemyEntry, MadeAsAStageStartsIt) {
    struct Case {
        int kind, dir, col, row;
        EnemyEntry expected;
    };
    // Cells scale by 16 (column 10, row 2 gives x 160, y 32). Other kinds keep the column and row
    // in the third and fourth fields, with dir 4. Flyers get ±2 speeds there, and any direction
    // outside 0 to 3 falls back to 3.
    const Case cases[] = {
        // x, y, vx, vy, count, count_step, kind, dir, timer, frame, frame_step, pending_kind
        {enemy_walker, dir_none, 10, 2, {160, 32, 10, 2, 1, 0, 1, 4, 0, 0, 1, 0}},
        {enemy_bomber, 0, 3, 9, {48, 144, 3, 9, 1, 0, 7, 4, 0, 0, 1, 0}},           // only a flyer keeps a direction
        {enemy_flyer, 0, 1, 1, {16, 16, -2, 2, 1, 0, 3, 0, 0, 0, 1, 0}},            // down-left
        {enemy_flyer, 1, 1, 1, {16, 16, -2, -2, 1, 0, 3, 1, 0, 0, 1, 0}},           // up-left
        {enemy_flyer, 2, 1, 1, {16, 16, 2, -2, 1, 0, 3, 2, 0, 0, 1, 0}},            // up-right
        {enemy_flyer, 3, 1, 1, {16, 16, 2, 2, 1, 0, 3, 3, 0, 0, 1, 0}},             // down-right
        {enemy_flyer, dir_none, 18, 10, {288, 160, 2, 2, 1, 0, 3, 3, 0, 0, 1, 0}},  // no diagonal: 3
        {enemy_flyer, -1, 18, 10, {288, 160, 2, 2, 1, 0, 3, 3, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const EnemyEntry e = make_enemy_entry(c.kind, c.dir, c.col, c.row);
        // memcmp checks all twelve fields at once, so a field the case list gets wrong fails here
        // too.
        EXPECT_EQ(std::memcmp(&e, &c.expected, sizeof e), 0) << "kind " << c.kind << " dir " << c.dir;
    }
}

TEST(EnemyEntry, ValuesComeInFileOrderAndBack) {
    // The values follow the file's field order, and the last one is negative so the signed round
    // trip is tested.
    const int32_t values[enemy_entry_fields] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12};
    const EnemyEntry e = enemy_entry_from_values(values);
    EXPECT_EQ(e.x, 1);
    EXPECT_EQ(e.count_step, 6);
    EXPECT_EQ(e.kind, 7);
    EXPECT_EQ(e.dir, 8);
    EXPECT_EQ(e.frame_step, 11);
    EXPECT_EQ(e.pending_kind, -12);
    int32_t back[enemy_entry_fields];
    // Writing the entry back must give the same twelve values in the same order.
    enemy_entry_values(e, back);
    EXPECT_EQ(std::memcmp(back, values, sizeof back), 0);
    EXPECT_FALSE(enemy_entry_empty(e));
    // An entry counts as empty when its kind is enemy_none and nothing is pending, even with a
    // position set.
    EXPECT_TRUE(enemy_entry_empty(EnemyEntry{5, 5, 0, 0, 0, 0, enemy_none, 0, 0, 0, 0, 0}));
    // A pending kind alone keeps the entry from being empty.
    EXPECT_FALSE(enemy_entry_empty(EnemyEntry{5, 5, 0, 0, 0, 0, enemy_none, 0, 0, 0, 0, enemy_gunner}));
}

TEST(ItemNames, EveryKindHasOneNameThatLeadsBack) {
    EXPECT_EQ(item_names[item_none], nullptr);
    // Every kind from item_letter_b to item_last must have a name that item_by_name maps back to
    // that kind, so no two kinds share a name.
    for (int kind = item_letter_b; kind <= item_last; kind++) {
        ASSERT_NE(item_names[kind], nullptr) << kind;
        EXPECT_EQ(item_by_name(item_names[kind]), kind) << item_names[kind];
    }
    EXPECT_STREQ(item_names[item_shield], "shield");
    EXPECT_STREQ(item_names[item_points9000], "points9000");
    EXPECT_STREQ(item_names[item_fruit_first], "fruit1");
    EXPECT_STREQ(item_names[item_last], "treasure8");
    // Lookup is exact: wrong case, a trailing space and out-of-range numbers all give -1.
    for (const char* unknown : {"", "Shield", "fruit9", "treasure0", "letter_b ", "0"}) {
        EXPECT_EQ(item_by_name(unknown), -1) << "'" << unknown << "'";
    }
    EXPECT_EQ(item_by_name(nullptr), -1);
}

TEST(PasswordCharacters, FiftyOneInTheScreensOrder) {
    EXPECT_EQ(std::strlen(password_charset), size_t(password_charset_size));
    EXPECT_EQ(password_charset[0], 'A');
    EXPECT_EQ(password_charset[36], '\'');
    EXPECT_EQ(password_charset[49], 'e');
    EXPECT_EQ(password_charset[50], ' ');
}

TEST(WorldMagic, OnlyTheFullFiveBytesCount) {
    struct Case {
        std::string bytes;
        bool world;
    };
    const Case cases[] = {
        {std::string("G2LD\xFE", 5), true},
        {std::string("G2LD\xFE\x01\x00", 7), true},
        {std::string("G2LD", 4), false},  // cut before the fifth byte
        {std::string("G2LD\xFF", 5), false},
        {std::string("G2Ld\xFE", 5), false},
        {std::string(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_world_magic(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.world)
            << c.bytes.size() << " bytes";
    }
    EXPECT_FALSE(has_world_magic(nullptr, 5));
    // The extra zeroed byte is a guard that shows whether put_world_magic writes past the magic.
    uint8_t made[world_magic_size + 1] = {};
    put_world_magic(made);
    EXPECT_TRUE(has_world_magic(made, world_magic_size));
    EXPECT_EQ(made[world_magic_size], 0) << "nothing written past the magic";
}

}  // namespace
