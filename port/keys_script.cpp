// The --keys script: front-end keys, game commands and feature values at
// the ticks it names.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "port/native_port.h"
#include "port/option_values.h"

namespace port {

void Port::RunKeys() {
    const std::vector<KeyItem>& items = options.keys;
    auto item = std::lower_bound(items.begin(), items.end(), ticks,
                                 [](const KeyItem& i, uint64_t tick) { return i.tick < tick; });
    for (; item != items.end() && item->tick == ticks; ++item) {
        switch (item->key) {
        case 'c': {
            const auto& commands = arcrun::TheGame().commands;
            for (size_t i = 0; i < commands.size(); ++i)
                if (item->argument == commands[i].key) RunCommand(i);
            break;
        }
        case 'f': {
            // Checked as --features items are: a value outside the
            // feature's choices (a huge run-ahead, say) would stall the run.
            std::string error;
            if (!CheckFeatureList(item->argument, arcrun::FeatureList(), error)) {
                std::fprintf(stderr, "--keys: %s is not a feature and one of its values; left out\n",
                             Quoted("f" + item->argument).c_str());
                break;
            }
            arcrun::SetFeatureValue(item->feature.c_str(), item->value);
            break;
        }
        default:  // p, o, -, = and k: as the front end's keys
            Key(item->key, item->number);
            break;
        }
    }
}

bool Port::KeysAhead() const { return !options.keys.empty() && options.keys.back().tick >= ticks; }

}  // namespace port
