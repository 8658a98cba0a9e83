// A ReplyWriter that records what a handler wrote, for unit tests of handlers and helpers.
#pragma once

#include "server/reply_writer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velkin {

// Keeps the last reply in plain fields for the test to read: send fills body, stream fills
// producer, and each leaves the other's field alone.
class FakeReplyWriter final : public ReplyWriter {
 public:
  void setHeader(std::string_view name, std::string value) override {
    // emplace on a multimap never replaces, so the values already under the name must go first.
    removeHeader(name);
    headers.emplace(std::string(name), std::move(value));
  }
  void addHeader(std::string_view name, std::string value) override {
    headers.emplace(std::string(name), std::move(value));
  }
  void removeHeader(std::string_view name) override { headers.erase(std::string(name)); }
  // Gives "" both for an absent name and for an empty value. When addHeader has stored several
  // values under one name, look in headers for all of them.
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
    // The producer is kept, not run: a test can call it with a sink of its own, such as
    // FakeStreamSink.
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

// A StreamSink that keeps what was written; `gone` plays a page that has closed.
class FakeStreamSink final : public StreamSink {
 public:
  bool write(std::string_view chunk) override {
    // A refused chunk is not recorded.
    if (gone.load()) return false;
    std::lock_guard lock(mu_);
    // Copies the bytes, as the view need not outlive the call.
    chunks_.emplace_back(chunk);
    return true;
  }
  bool clientGone() const override { return gone.load(); }

  // Everything written, joined.
  std::string text() const {
    std::lock_guard lock(mu_);
    std::string out;
    for (const auto& c : chunks_) out += c;
    return out;
  }
  // Keeps the boundaries between writes, which text() loses.
  std::vector<std::string> chunks() const {
    std::lock_guard lock(mu_);
    return chunks_;
  }

  std::atomic<bool> gone{false};

 private:
  mutable std::mutex mu_;
  std::vector<std::string> chunks_;
};

}  // namespace velkin
