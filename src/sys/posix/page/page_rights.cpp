#include "sys/posix/page/page_rights.h"

#include <errno.h>
#include <stdint.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "sys/posix/page/page_warning.h"

namespace sys {

namespace {

const char kAccessAcl[] = "system.posix_acl_access";

// The kernel's form of an ACL: a 4-byte version, then 8-byte entries of a 2-byte tag, a
// 2-byte permission set and a 4-byte id, all little-endian.
constexpr int kAclHeader = 4, kAclEntry = 8;
constexpr uint16_t kGroupObject = 0x04, kMask = 0x10;

uint16_t Read16(const char* at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1])
                                                                       << 8);
}

// The permissions of the entry tagged `tag`; `fallback` where there is none.
mode_t AclPermissions(const PageRights& rights, uint16_t tag, mode_t fallback) {
  for (int at = kAclHeader; at + kAclEntry <= rights.acl_size; at += kAclEntry) {
    if (Read16(rights.acl + at) == tag) return Read16(rights.acl + at + 2) & 07;
  }
  return fallback;
}

// Owner and group as they were where the run may set them; tells which it kept.
void GiveOwnership(int fd, const PageRights& rights, Text name, bool& owner_kept,
                   bool& group_kept) {
  struct stat made;
  bool known = fstat(fd, &made) == 0;
  owner_kept = known && made.st_uid == rights.owner;
  group_kept = known && made.st_gid == rights.group;
  if (owner_kept && group_kept) return;
  if (fchown(fd, rights.owner, rights.group) == 0) {
    owner_kept = group_kept = true;
    return;
  }
  int code = errno;
  if (!owner_kept) WarnOfPage(name, "beh\u00e4lt ihren Eigent\u00fcmer nicht", code);
  if (!group_kept && fchown(fd, static_cast<uid_t>(-1), rights.group) == 0) group_kept = true;
  if (!group_kept) {
    WarnOfPage(name, "beh\u00e4lt ihre Gruppe nicht, die neue erh\u00e4lt keine Rechte", code);
  }
}

// The old ACL on the new file, its owning group's entry emptied where the group changed.
int GiveAcl(int fd, const PageRights& rights, bool group_kept) {
  char acl[sizeof rights.acl];
  CopyBytes(acl, rights.acl, static_cast<size_t>(rights.acl_size));
  for (int at = kAclHeader; !group_kept && at + kAclEntry <= rights.acl_size; at += kAclEntry) {
    if (Read16(acl + at) == kGroupObject) acl[at + 2] = acl[at + 3] = 0;
  }
  return fsetxattr(fd, kAccessAcl, acl, static_cast<size_t>(rights.acl_size), 0) == 0 ? 0 : errno;
}

// Where the ACL cannot be given, the group bits that stood for its mask stand for the
// owning group alone: what the ACL let it do, and no more (nothing, where it was unread).
mode_t ModeWithoutAcl(const PageRights& rights, mode_t mode) {
  mode_t mask = (rights.mode >> 3) & 07;
  mode_t group = 0;
  if (rights.acl_size > 0) {
    group = AclPermissions(rights, kGroupObject, mask) & AclPermissions(rights, kMask, mask);
  }
  return (mode & ~static_cast<mode_t>(S_IRWXG)) | (mode & S_IRWXG & (group << 3));
}

}  // namespace

void ReadPageRights(int fd, const struct stat& status, PageRights& rights) {
  rights.owner = status.st_uid;
  rights.group = status.st_gid;
  rights.mode = status.st_mode & 07777;
  ssize_t size = fgetxattr(fd, kAccessAcl, rights.acl, sizeof rights.acl);
  rights.acl_code = size < 0 ? errno : 0;
  bool none = size < 0 && (errno == ENODATA || errno == EOPNOTSUPP);
  rights.acl_size = none ? 0 : static_cast<int>(size);
}

// The ACL before the mode: where it is given, the mode's group bits are its mask, which
// setting it made them and which they stay; where it is not, the owning group's own.
int GivePageRights(int fd, const PageRights& rights, Text name) {
  bool owner_kept, group_kept;
  GiveOwnership(fd, rights, name, owner_kept, group_kept);
  // An ACL the new file took from its folder's default one is not the old page's.
  fremovexattr(fd, kAccessAcl);
  int acl_code = rights.acl_size < 0 ? rights.acl_code : 0;
  if (rights.acl_size > 0) acl_code = GiveAcl(fd, rights, group_kept);
  bool acl_given = rights.acl_size > 0 && acl_code == 0;
  // An owner or group that changed gets neither the setuid nor the setgid bit, and a new
  // group none of the old one's permissions.
  mode_t mode = rights.mode & 07777;
  if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!group_kept) mode &= ~static_cast<mode_t>(S_ISGID);
  if (acl_code != 0) {
    WarnOfPage(name, "beh\u00e4lt ihre Zugriffssteuerliste nicht", acl_code);
    mode = ModeWithoutAcl(rights, mode);
  }
  if (!group_kept && !acl_given) mode &= ~static_cast<mode_t>(S_IRWXG);
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

}  // namespace sys
