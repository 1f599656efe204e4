#pragma once
// A file-dialog backend that answers from a script and records what it was
// asked, for tests of code that opens dialogs.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ilvo_file_dialog.h"

namespace ilvo_test {

class ScriptedFileDialog final : public Ilvo::FileDialogBackend {
public:
    enum class Kind { OpenFile, SaveFile, OpenFolder };
    struct Call {
        Kind kind;
        std::vector<Ilvo::FileDialogFilter> filters;
        bool openFlagWasSet;
    };

    // Answers in order; an empty path is a cancel. Once the script runs out,
    // every dialog is cancelled.
    std::deque<std::filesystem::path> answers;
    std::vector<Call> calls;
    int initializeCount = 0;
    int finishCount = 0;

    void initialize() override { initializeCount++; }
    void finish() override { finishCount++; }
    std::filesystem::path openFile(const std::vector<Ilvo::FileDialogFilter>& filters) override {
        return answer(Kind::OpenFile, filters);
    }
    std::filesystem::path saveFile(const std::vector<Ilvo::FileDialogFilter>& filters) override {
        return answer(Kind::SaveFile, filters);
    }
    std::filesystem::path openFolder() override { return answer(Kind::OpenFolder, {}); }

private:
    std::filesystem::path answer(Kind kind, const std::vector<Ilvo::FileDialogFilter>& filters) {
        calls.push_back(Call{kind, filters, Ilvo::FileDialog::isOpen.load()});
        if (answers.empty()) {
            return {};
        }
        std::filesystem::path next = answers.front();
        answers.pop_front();
        return next;
    }
};

} // namespace ilvo_test
