#!/usr/bin/env bash
# pack_skin.sh OUT.zip FOLDER
# Packs the files below FOLDER into a stored ZIP archive (no compression, no comment, names
# with '/' separators, sorted, fixed times) for the launcher's "skin.zip". The CRC-32 of each
# file is the one gzip writes into its trailer. Fails when the archive would pass 10 MiB.
set -euo pipefail
out=$1
src=$2
limit=$((10 * 1024 * 1024))

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/body"
: > "$tmp/central"
count=0
offset=0
while IFS= read -r name; do
  file=$src/$name
  size=$(stat -c %s "$file")
  crc=$(gzip -c -n "$file" | tail -c 8 | od -An -tu4 -N4 | tr -d ' ')
  len=${#name}
  # 1980-01-01 00:00 as the DOS date and time.
  {
    printf 'PK\x03\x04'; le16 10; le16 0; le16 0; le16 0; le16 33
    le32 "$crc"; le32 "$size"; le32 "$size"; le16 "$len"; le16 0
    printf '%s' "$name"
    cat "$file"
  } >> "$tmp/body"
  {
    printf 'PK\x01\x02'; le16 20; le16 10; le16 0; le16 0; le16 0; le16 33
    le32 "$crc"; le32 "$size"; le32 "$size"; le16 "$len"; le16 0; le16 0; le16 0; le16 0; le32 0
    le32 "$offset"
    printf '%s' "$name"
  } >> "$tmp/central"
  offset=$(stat -c %s "$tmp/body")
  count=$((count + 1))
done < <(cd "$src" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
central=$(stat -c %s "$tmp/central")
{
  cat "$tmp/body" "$tmp/central"
  printf 'PK\x05\x06'; le16 0; le16 0; le16 "$count"; le16 "$count"; le32 "$central"; le32 "$offset"; le16 0
} > "$tmp/out.zip"
total=$(stat -c %s "$tmp/out.zip")
if [ "$total" -gt "$limit" ]; then
  echo "pack_skin: $out would be $total bytes, more than $limit" >&2
  exit 1
fi
mv "$tmp/out.zip" "$out"
