// The one tokenizer of the tools' text sources: a line split into its blank-separated words.
#pragma once

#include <string>
#include <vector>

// The words of `text`: runs of characters between blanks (space, tab, carriage return).
inline std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    const auto blank = [&](size_t k) { return text[k] == ' ' || text[k] == '\t' || text[k] == '\r'; };
    while (i < text.size()) {
        while (i < text.size() && blank(i)) i++;
        size_t j = i;
        while (j < text.size() && !blank(j)) j++;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}
