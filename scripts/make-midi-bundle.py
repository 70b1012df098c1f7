#!/usr/bin/env python3
"""Builds the catalogue bundle "MidiBundle": a ZIP of catalogue documents and
MIDI files that the game unpacks into its data folder on first start.

  Db/albums/<id>, Db/songs/<id>, Db/persons/<id>, Db/midis/<id>   one JSON document each
  WebCache/<md5>                                                  the MIDI files, named by hash

Sources, each an album when present: the MIDI files Debian ships
(planetblupi-music-midi, the pianobooster courses; ".mid.gz" is unpacked)
and the project's own test piece. Missing sources are skipped, so a bundle
with the test piece alone is still a catalogue. Nothing of Debian's is
committed: the files are read from the installed packages at build time.

The output is byte-for-byte the same for the same inputs (sorted entries,
fixed times), and the bundle id (written to --id-header) is derived from
its content unless --id is given, so a changed bundle is unpacked once.

  make-midi-bundle.py --out resources/MidiBundle.zip --id-header build/MidiBundleId.h \
      --test-piece resources/midi/test-piece.mid [--planetblupi DIR] [--pianobooster DIR] [--id ID]
"""

import argparse
import gzip
import hashlib
import io
import json
import os
import re
import sys
import tempfile
import zipfile

BOM = b"\xef\xbb\xbf"
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def readable_name(stem):
    """ "04-ClairDeLaLune" -> (4, "Clair De La Lune"); "music003" -> (None, "Music 003")."""
    track = None
    m = re.match(r"^(\d+)[-_ ]+(.*)$", stem)
    if m:
        track, stem = int(m.group(1)), m.group(2)
    words = re.sub(r"(?<=[a-z])(?=[A-Z0-9])|(?<=[0-9])(?=[A-Za-z])|(?<=[A-Z])(?=[A-Z][a-z])", " ", stem)
    words = re.sub(r"[-_]+", " ", words).strip()
    return track, words[:1].upper() + words[1:]


def read_midi(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    if not data.startswith(b"MThd"):
        print(f"make-midi-bundle: skipping {path}: not a Standard MIDI File", file=sys.stderr)
        return None
    return data


def midi_files(folder):
    if not folder or not os.path.isdir(folder):
        return []
    names = [n for n in os.listdir(folder) if n.endswith(".mid") or n.endswith(".mid.gz")]
    return [os.path.join(folder, n) for n in sorted(names)]


class Bundle:
    def __init__(self):
        self.docs = {}  # path in the archive -> bytes
        self.albums = []

    def doc(self, collection, record):
        text = json.dumps(record, ensure_ascii=False, separators=(",", ":"))
        self.docs[f"Db/{collection}/{record['_id']}"] = BOM + text.encode("utf-8")

    def person(self, pid, name):
        self.doc("persons", {"_id": pid, "name": name})

    def album(self, aid, name, abbr, date, pieces, author, composer_of, source, license_text):
        """pieces: list of (path, default track)."""
        added = 0
        for path, default_track in pieces:
            data = read_midi(path)
            if data is None:
                continue
            file_name = os.path.basename(path)
            stem = file_name[: -len(".mid.gz")] if file_name.endswith(".gz") else file_name[: -len(".mid")]
            track, song_name = readable_name(stem)
            track = track if track is not None else default_track
            md5 = hashlib.md5(data).hexdigest()
            slug = re.sub(r"[^A-Za-z0-9]+", "-", stem).strip("-").lower()
            song_id = f"song-{aid.removeprefix('album-')}-{slug}"
            composer = composer_of(song_name)
            self.doc("songs", {"_id": song_id, "albumId": aid, "composerId": composer, "name": song_name,
                               "track": track})
            self.doc("midis", {
                "_id": f"midi-{song_id.removeprefix('song-')}",
                "uploaderName": "Lumavell",
                "name": song_name,
                "desc": f"{source}, file {file_name}. {license_text}",
                "hash": md5,
                "artistName": author[1],
                "songId": song_id,
                "authorId": author[0],
                "status": "bundled",
                "sourceAlbumName": name,
                "sourceSongName": song_name,
            })
            self.docs[f"WebCache/{md5}"] = data
            added += 1
        if added:
            self.doc("albums", {"_id": aid, "name": name, "abbr": abbr, "date": date})
            self.albums.append(name)
        return added

    def write_zip(self, out):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            for name in sorted(self.docs):
                info = zipfile.ZipInfo(name, FIXED_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                info.flag_bits |= 0x800  # the name is UTF-8
                z.writestr(info, self.docs[name])
        data = buffer.getvalue()
        write_if_changed(out, data)
        return data


def write_if_changed(path, data):
    """Atomic replace, and none at all when the content is the same (no rebuilds)."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(prefix=".make-midi-bundle-", dir=folder)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.chmod(temporary, 0o644)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--id-header")
    parser.add_argument("--id", default="", help="bundle id (default: version and content hash)")
    parser.add_argument("--version", default="0")
    parser.add_argument("--test-piece")
    parser.add_argument("--planetblupi", default="/usr/share/planetblupi/music")
    parser.add_argument("--pianobooster", default="/usr/share/doc/pianobooster/courses")
    args = parser.parse_args()

    b = Bundle()
    traditional = "person-traditional"
    b.person(traditional, "Traditional")
    booster = ("person-pianobooster", "PianoBooster contributors")
    blupi = ("person-planetblupi", "Daniel Roux & Denis Dumoulin (EPSITEC SA)")
    lumavell = ("person-lumavell", "Lumavell")
    own_tunes = {"Start With Middle C", "Chord Of C Major", "Up And Down", "Chord Of F Major", "Down And Up"}

    counts = {}
    counts["Beginner Course"] = b.album(
        "album-beginner-course", "Beginner Course", "BC", "2020-01-01T00:00:00Z",
        [(p, i + 1) for i, p in enumerate(midi_files(os.path.join(args.pianobooster, "BeginnerCourse")))],
        booster, lambda song: booster[0] if song in own_tunes else traditional,
        "From the PianoBooster beginner course (Debian package pianobooster)", "Creative Commons licence.")
    counts["Booster Music"] = b.album(
        "album-booster-music", "Booster Music", "BM", "2020-01-02T00:00:00Z",
        [(p, i + 1) for i, p in enumerate(midi_files(os.path.join(args.pianobooster, "BoosterMusic")))],
        booster, lambda song: traditional,
        "From the PianoBooster music book (Debian package pianobooster)", "Creative Commons licence.")
    counts["Planet Blupi"] = b.album(
        "album-planet-blupi", "Planet Blupi", "PB", "2020-01-03T00:00:00Z",
        [(p, i + 1) for i, p in enumerate(midi_files(args.planetblupi))],
        blupi, lambda song: blupi[0],
        "Music of the game Planet Blupi (Debian package planetblupi-music-midi)", "GPL-3+.")
    if args.test_piece:
        counts["Lumavell"] = b.album(
            "album-lumavell", "Lumavell", "LV", "2020-01-04T00:00:00Z", [(args.test_piece, 1)],
            lumavell, lambda song: lumavell[0], "The game's own test piece", "Part of Lumavell.")
    if any(counts.values()):
        for person in (booster, blupi, lumavell):
            b.person(*person)

    data = b.write_zip(args.out)
    bundle_id = args.id or f"{args.version}-{hashlib.md5(data).hexdigest()[:12]}"
    if args.id_header:
        header = ("#pragma once\n// Generated by scripts/make-midi-bundle.py with the bundle it names.\n"
                  f"#define LUMAVELL_MIDI_BUNDLE_ID {json.dumps(bundle_id)}\n")
        write_if_changed(args.id_header, header.encode("utf-8"))
    summary = ", ".join(f"{name}: {n}" for name, n in counts.items())
    print(f"make-midi-bundle: {args.out} ({len(data)} bytes, id {bundle_id}; {summary})")


if __name__ == "__main__":
    main()
