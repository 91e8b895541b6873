// A fresh temporary directory made the working directory for one test, so
// tests that write files never touch the tree; removed again afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ScratchDir {
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/korax-unit.XXXXXX";
        path_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir()
    {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

    static void write(const std::string& name, const std::string& text)
    {
        std::filesystem::path p(name);
        if (p.has_parent_path())
            std::filesystem::create_directories(p.parent_path());
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string read(const std::string& name)
    {
        std::ifstream f(name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
    // Reproducible binary junk for damaged-file cases.
    static std::string junk(size_t n, unsigned seed)
    {
        std::string out;
        for (size_t i = 0; i < n; i++) {
            seed = seed * 1103515245u + 12345u;
            out.push_back((char)(seed >> 16));
        }
        return out;
    }
    // Copies a shipped file or directory into the scratch directory.
    static void copy_shipped(const std::string& name)
    {
        std::filesystem::path src = std::filesystem::path(SHIPPED_DATA_DIR) / name;
        if (std::filesystem::path(name).has_parent_path())
            std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        std::filesystem::copy(src, name, std::filesystem::copy_options::recursive);
    }

private:
    std::string path_;
    std::filesystem::path old_;
};
