// The --json summaries: objects and arrays written in insertion order, strings escaped. A byte
// sequence that is not UTF-8 (a file name on Linux may hold any bytes) is written as U+FFFD, so that
// the output is always valid JSON.
#pragma once

#include <cstdint>
#include <string>

std::string JsonString(const std::string& text);

class JsonArray;

class JsonObject {
  public:
    void Add(const std::string& name, const std::string& value);
    void Add(const std::string& name, const char* value);
    void Add(const std::string& name, bool value);
    void Add(const std::string& name, uint64_t value);
    void Add(const std::string& name, double value);
    void Add(const std::string& name, const JsonObject& value);
    void Add(const std::string& name, const JsonArray& value);
    std::string Text() const { return "{" + m_members + "}"; }

  private:
    void AddRaw(const std::string& name, const std::string& json);
    std::string m_members;
};

class JsonArray {
  public:
    void Add(const std::string& value);
    void Add(const JsonObject& value);
    std::string Text() const { return "[" + m_items + "]"; }

  private:
    void AddRaw(const std::string& json);
    std::string m_items;
};
