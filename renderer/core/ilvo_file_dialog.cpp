#include "core/ilvo_file_dialog.h"

#include <mutex>

namespace Ilvo {

std::atomic<bool> FileDialog::isOpen{false};
std::atomic<void (*)(void*)> FileDialog::afterToolkitStart{nullptr};
std::atomic<bool (*)()> FileDialog::cancelWanted{nullptr};
std::atomic<bool> FileDialog::cancelOpenAsked{false};

void FileDialog::cancelOpen() {
    if (isOpen.load()) {
        cancelOpenAsked.store(true);
    }
}

namespace {

std::mutex backendMutex;
std::unique_ptr<FileDialogBackend> installedBackend;

FileDialogBackend& backend() {
    std::lock_guard lock(backendMutex);
    if (!installedBackend) {
        installedBackend = makeNativeFileDialogBackend();
    }
    return *installedBackend;
}

// Clears isOpen even when the callback throws, or input would stay blocked.
struct OpenFlag {
    OpenFlag() { FileDialog::isOpen.exchange(true); }
    ~OpenFlag() {
        FileDialog::isOpen.exchange(false);
        FileDialog::cancelOpenAsked.store(false);
    }
    OpenFlag(const OpenFlag&) = delete;
    OpenFlag& operator=(const OpenFlag&) = delete;
};

template <typename Show> void run(const FileDialogCallback& callback, Show&& show) {
    OpenFlag flag;
    const std::filesystem::path chosen = show(backend());
    callback(chosen);
}

} // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n) {
        const unsigned char c = byte(i);
        char32_t cp = 0xFFFD;
        size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xF4) {
            const size_t need = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            char32_t value = c & (need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07);
            size_t k = 1;
            for (; k <= need && i + k < n && (byte(i + k) & 0xC0) == 0x80; k++) {
                value = (value << 6) | (byte(i + k) & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are invalid.
            const bool complete = k == need + 1;
            const bool valid = complete && !(need == 2 && value < 0x800) && !(need == 3 && value < 0x10000) &&
                               !(value >= 0xD800 && value <= 0xDFFF) && value <= 0x10FFFF;
            if (valid) {
                cp = value;
                length = need + 1;
            } else {
                length = k;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

void FileDialog::initialize() { backend().initialize(); }

void FileDialog::finish() { backend().finish(); }

void FileDialog::openFile(const std::vector<FileDialogFilter>& filters, const FileDialogCallback& callback) {
    run(callback, [&](FileDialogBackend& b) { return b.openFile(filters); });
}

void FileDialog::saveFile(const std::vector<FileDialogFilter>& filters, const FileDialogCallback& callback) {
    run(callback, [&](FileDialogBackend& b) { return b.saveFile(filters); });
}

void FileDialog::openFolder(const FileDialogCallback& callback) {
    run(callback, [](FileDialogBackend& b) { return b.openFolder(); });
}

std::unique_ptr<FileDialogBackend> FileDialog::setBackend(std::unique_ptr<FileDialogBackend> next) {
    std::lock_guard lock(backendMutex);
    std::unique_ptr<FileDialogBackend> previous = std::move(installedBackend);
    installedBackend = std::move(next);
    return previous;
}

} // namespace Ilvo
