// A ReplyWriter that records what a handler wrote, for unit tests of handlers and helpers.
#pragma once

#include "server/reply_writer.h"

#include <map>
#include <string>

namespace velkin {

class FakeReplyWriter final : public ReplyWriter {
 public:
  void setHeader(std::string_view name, std::string value) override {
    removeHeader(name);
    headers.emplace(std::string(name), std::move(value));
  }
  void addHeader(std::string_view name, std::string value) override {
    headers.emplace(std::string(name), std::move(value));
  }
  void removeHeader(std::string_view name) override { headers.erase(std::string(name)); }
  std::string header(std::string_view name) const override {
    const auto it = headers.find(std::string(name));
    return it == headers.end() ? "" : it->second;
  }
  void send(int s, std::string b) override {
    status = s;
    body = std::move(b);
    replied_ = true;
  }
  void stream(int s, StreamProducer p) override {
    status = s;
    producer = std::move(p);
    replied_ = true;
  }
  void closeConnection() override { setHeader("Connection", "close"); }
  bool replied() const override { return replied_; }

  int status = 0;
  std::string body;
  StreamProducer producer;
  std::multimap<std::string, std::string, CaseInsensitiveLess> headers;

 private:
  bool replied_ = false;
};

}  // namespace velkin
