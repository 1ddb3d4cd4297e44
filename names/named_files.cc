/*
 * Turns program names into host locations and runs the host's file operations on them, keeping the
 * folder lookup in step with the changes made here. Names are stripped of padding, checked against
 * kMaxName and located; files opened by the host then go to the channel table open_. A Query may
 * leave its finding in kept_, a single slot that the next Open can use instead of looking again.
 * Folder changes keep one order: lookup_.Current(), the host call, then Added() or Removed() after
 * success.
 */
#include "names/named_files.h"

#include <algorithm>
#include <vector>

#include "files/status.h"
#include "host/port.h"
#include "names/dos_names.h"

namespace splix {

void NamedFiles::Forget() {
  kept_.reset();
}

void NamedFiles::SetSpelling(std::string_view typed) {
  // A name not found is kept with the letter case typed before, so Open would create the file in
  // the old spelling if the finding outlived this call.
  Forget();
  names_.SetSpelling(typed);
}

std::string NamedFiles::SpelledPath(int channel) {
  const ChannelName* name = open_.NameOf(channel);
  if (name == nullptr) return std::string();
  std::string path = name->dir + name->leaf;
  if (host_->Drives()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

int32_t NamedFiles::Query(std::string_view name, FileInfo* info) {
  return QueryName(name, info, true);
}

int32_t NamedFiles::QueryEntry(std::string_view name, FileInfo* info) {
  return QueryName(name, info, false);
}

int32_t NamedFiles::QueryName(std::string_view name, FileInfo* info, bool keep) {
  *info = FileInfo{};
  name = ExtractName(name);
  if (name.size() > static_cast<size_t>(kMaxName)) return kNameTooLong;
  const std::string key = NameKey(name);
  // Compares keys, so padding, letter case and the kind of separator make no difference. When
  // several channels share the key the last one decides; 3 lines give next_record 4.
  for (int channel = 0; channel < kChannels; ++channel) {
    const ChannelName* open = open_.NameOf(channel);
    if (open != nullptr && open->key == key) {
      info->next_record = open_.Lines(channel) + 1;
    }
  }

  Forget();
  const int scans = lookup_.scans();
  const Location at = names_.Locate(name);
  if (at.ambiguous) {
    info->exists = true;
    info->ambiguous = true;
    return kOk;
  }
  if (!at.found) {
    // Only a finding of the lookup cache, which it trusted without reading
    // the folder again, holds for as long as the folder is unchanged.
    if (keep && !at.drive && at.err == PathError::kNone && lookup_.scans() == scans) {
      kept_ = Kept{std::string(name), at, nullptr, 0};
    }
    return QueryStatus(at.err);
  }
  if (!keep) {
    const int32_t status = host_->QueryEntry(at.path(), info);
    if (status == kOk && !info->exists) info->unreadable = true;
    return status;
  }
  std::unique_ptr<HostFile> file;
  const int32_t status = host_->Query(at.path(), info, &file);
  if (status == kOk && file != nullptr) {
    kept_ = Kept{std::string(name), at, std::move(file), info->size};
  }
  if (status == kOk && !info->exists) info->unreadable = true;
  return status;
}

int32_t NamedFiles::QueryFolder(std::string_view name, FileInfo* info) {
  *info = FileInfo{};
  name = ExtractName(name);
  // Refuses at kMaxName itself, unlike the other methods, because the separator added below could
  // make such a name kMaxName + 1 long.
  if (name.size() >= static_cast<size_t>(kMaxName)) return kNameTooLong;
  if (name.empty()) return kOk;
  std::string path(name);
  // The ending separator leaves the last component empty, so every given component is looked up as
  // a folder: TMP becomes TMP/ and at.dir is that folder.
  if ((path.back() != '\\' && path.back() != '/')) path += '/';
  Forget();
  const Location at = names_.Locate(path);
  if (at.ambiguous) {
    info->exists = true;
    info->ambiguous = true;
    return kOk;
  }
  if (at.drive || at.err != PathError::kNone) return QueryStatus(at.err);
  FolderStamp stamp;
  info->exists = host_->Stamp(at.dir, &stamp) == PathError::kNone;
  return kOk;
}

int32_t NamedFiles::Open(int channel, std::string_view name, Disposition disposition,
                         Access access) {
  // Reopening a channel without closing it is a mistake of the caller.
  if (channel < 0 || channel >= kChannels || open_.IsOpen(channel)) {
    Forget();
    return kInvalidRequest;
  }
  name = ExtractName(name);
  if (name.size() > static_cast<size_t>(kMaxName)) return kNameTooLong;
  const bool is_new = disposition == Disposition::kNew;
  Location at;
  std::unique_ptr<HostFile> file;
  FileInfo found;
  std::optional<bool> current;  // whether the lookup cache of at.dir is current
  // A name found free holds while the lookup cache of its folder is
  // current; a file found is the one the host kept from the Query.
  const bool kept = kept_ && kept_->name == name && kept_->at.found != is_new;
  // A kept absence serves only kNew and a kept file only kExisting; any other pairing is dropped
  // and located afresh. The absence must also pass Current(), as someone may have created the name
  // since the Query.
  if (kept && is_new && lookup_.Current(kept_->at.dir)) {
    at = std::move(kept_->at);
    current = true;
  } else if (kept && !is_new) {
    at = std::move(kept_->at);
    file = std::move(kept_->file);
    found.size = kept_->size;
  } else {
    kept_.reset();
    at = names_.Locate(name);
  }
  // Moving out of kept_ leaves it engaged, so it is emptied here; a finding serves one Open at
  // most, even one that fails below.
  kept_.reset();
  if (at.drive) return is_new ? kNoSuchDirectory : kNotFound;
  if (at.ambiguous) return is_new ? kAlreadyExists : kAmbiguous;
  if (is_new) {
    if (at.err != PathError::kNone) return OpenNewStatus(at.err);
    if (at.found) return kAlreadyExists;
    if (at.leaf.empty()) return kCannotCreate;
    // Has to be asked before Create, which changes the folder itself.
    if (!current) current = lookup_.Current(at.dir);
  } else {
    if (at.err != PathError::kNone) return OpenExistingStatus(at.err);
    if (!at.found) return kNotFound;
  }
  bool partial = false;
  int32_t status = kOk;
  if (is_new) {
    // Reached only when no check above refused the name, so a taken name leaves the mark in place:
    // mark, open TAKEN, open B marks B.
    partial = open_.PartialNext(channel);
    status = host_->Create(at.path(), partial, &file);
  } else if (file == nullptr) {
    status = host_->OpenExisting(at.path(), &found, &file);
  }
  if (status != kOk) return status;
  // Must precede open_.Open, whose arguments move at.dir and at.leaf away.
  if (is_new) lookup_.Added(at.dir, at.leaf, *current);
  open_.Open(channel, ChannelName{NameKey(name), std::move(at.dir), std::move(at.leaf)},
             std::move(file), is_new, found.size, access, partial);
  return kOk;
}

int32_t NamedFiles::CloseChannel(int channel, bool remove) {
  const ChannelName* open = open_.NameOf(channel);
  if (open == nullptr) return kOk;
  const ChannelName name = *open;
  if (remove) Forget();
  const bool current = remove && lookup_.Current(name.dir);
  bool removed = false;
  const int32_t status = open_.Close(channel, remove, &removed);
  // Goes by removed, not by status, so the lookup learns of a removal even when the close reports
  // a failure.
  if (removed) lookup_.Removed(name.dir, name.leaf, current);
  return status;
}

int32_t NamedFiles::CloseKeeping(int channel, FileInfo* last) {
  return open_.CloseKeeping(channel, last);
}

int32_t NamedFiles::Rename(std::string_view from, std::string_view to) {
  Forget();
  from = ExtractName(from);
  to = ExtractName(to);
  if (from.size() > static_cast<size_t>(kMaxName) || to.size() > static_cast<size_t>(kMaxName)) {
    return kNameTooLong;
  }
  const Location source = names_.Locate(from);
  if (!source.found) return source.ambiguous ? kAmbiguous : kNotFound;
  const Location target = names_.Locate(to);
  // The target is looked up without regard to letter case, so renaming BIG to big finds BIG itself
  // and gives kAlreadyExists.
  if (target.drive || target.err != PathError::kNone || target.found || target.ambiguous ||
      target.leaf.empty()) {
    return target.found || target.ambiguous ? kAlreadyExists : kCannotCreate;
  }
  // Both answers are taken before the rename changes the folders; within one folder a single
  // answer serves Removed and Added.
  const bool source_current = lookup_.Current(source.dir);
  const bool target_current =
      target.dir == source.dir ? source_current : lookup_.Current(target.dir);
  if (!host_->Rename(source.path(), target.path())) return kCannotCreate;
  lookup_.Removed(source.dir, source.leaf, source_current);
  lookup_.Added(target.dir, target.leaf, target_current);
  return kOk;
}

int32_t NamedFiles::CloseAll() {
  int32_t first_failure = kOk;
  for (int channel : open_.Open()) {
    const int32_t status = Close(channel);
    if (first_failure == kOk) first_failure = status;
  }
  return first_failure;
}

int32_t NamedFiles::Remove(std::string_view name) {
  Forget();
  name = ExtractName(name);
  if (name.size() > static_cast<size_t>(kMaxName)) return kNameTooLong;
  const Location at = names_.Locate(name);
  if (at.ambiguous) return kAmbiguous;
  // An absent entry in a folder that was found leaves err at kNone, so kNoEntry is passed on as
  // the reason.
  if (!at.found) return RemoveStatus(at.err != PathError::kNone ? at.err : PathError::kNoEntry);
  const bool current = lookup_.Current(at.dir);
  const int32_t status = host_->Remove(at.path());
  if (status == kOk) lookup_.Removed(at.dir, at.leaf, current);
  return status;
}

// Does not call Forget, nor do LargestFile and FreeRoom: they report no change to the lookup, so a
// Query's finding can still serve the next Open.
int32_t NamedFiles::Persist(std::string_view name, bool whole_file_system) {
  name = ExtractName(name);
  if (name.size() > static_cast<size_t>(kMaxName)) return kNameTooLong;
  const Location at = names_.Locate(name);
  if (at.ambiguous) return kAmbiguous;
  if (!at.found) return at.err != PathError::kNone ? OpenExistingStatus(at.err) : kNotFound;
  return host_->Persist(at.path(), whole_file_system);
}

// Answers for the folder that would hold the name, whether or not the file exists. A name that is
// too long or leads to no folder yields kNoSizeLimit, leaving the refusal to Open.
int64_t NamedFiles::LargestFile(std::string_view name) {
  name = ExtractName(name);
  if (name.size() > static_cast<size_t>(kMaxName)) return kNoSizeLimit;
  const Location at = names_.Locate(name);
  // A folder that is not there holds nothing: its creation fails anyway.
  if (at.drive || at.err != PathError::kNone) return kNoSizeLimit;
  return host_->LargestFile(at.dir);
}

int64_t NamedFiles::FreeRoom(std::string_view name) {
  name = ExtractName(name);
  if (name.size() > static_cast<size_t>(kMaxName)) return kNoSizeLimit;
  const Location at = names_.Locate(name);
  if (at.drive || at.err != PathError::kNone) return kNoSizeLimit;
  return host_->FreeRoom(at.dir);
}

std::unique_ptr<Files> NewHostFiles() {
  return std::make_unique<NamedFiles>(NewHost());
}

}  // namespace splix
