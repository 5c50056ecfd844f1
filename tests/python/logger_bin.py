"""logger.bin files built byte by byte, the converter run on them, and an
independent model of the clock times the reader gives."""

import datetime
import os
import subprocess

BLOCK = 256
MAX_SAMPLES = 224
NAT = -(2**63)
EPOCH = datetime.datetime(1970, 1, 1)


def stamp(year, month, day, hours, minutes, seconds, spare=0x04):
    """A stamp from its bytes as stored (BCD: 0x59 for 59), given in the
    order the console prints them; stored seconds first, the unused byte
    after the day."""
    return bytes([seconds, minutes, hours, day, spare, month, year])


def bcd(value):
    return value // 10 * 16 + value % 10


def stamp_of(when):
    """The stamp of a datetime between 1969 and 2068."""
    return stamp(bcd(when.year % 100), bcd(when.month), bcd(when.day), bcd(when.hour), bcd(when.minute),
                 bcd(when.second))


def recording(header=b"LoggeABCDEFGH", start=stamp(0x14, 0x01, 0x13, 0x09, 0x30, 0x05),
              stop=stamp(0x14, 0x01, 0x13, 0x09, 0x31, 0x04), count=0, samples=(), fill=0xA5):
    """One recording's block; samples as signed values, `fill` elsewhere."""
    block = bytearray([fill]) * BLOCK
    block[0:14] = header.ljust(14, b"\0")[:14]
    block[17:24] = start
    block[24:31] = stop
    block[31] = count
    for i, value in enumerate(samples[:MAX_SAMPLES]):
        block[32 + i] = value & 0xFF
    return bytes(block)


def is_recording(block):
    return len(block) == BLOCK and block[:5] == b"Logge" and all(block[5:13]) and block[13] == 0


def notes(data):
    """The converter's notes on standard error for `data` as logger.bin (Linux:
    LF line ends)."""
    blocks = [data[at:at + BLOCK] for at in range(0, len(data) - BLOCK + 1, BLOCK)]
    recordings = [block for block in blocks if is_recording(block)]
    multi_day = sum(1 for block in recordings if clock_spread(block)[0])
    lines = []
    if data and not recordings:
        lines.append(f"logger.bin holds no recording in its {len(data)} byte{'' if len(data) == 1 else 's'}")
    if multi_day == 1:
        lines.append("1 recording lasts whole days longer than its times of day in logger.csv show;"
                     " the web page and the Python reader place it on its days")
    elif multi_day > 1:
        lines.append(f"{multi_day} recordings last whole days longer than their times of day in logger.csv show;"
                     " the web page and the Python reader place them on their days")
    rest = len(data) % BLOCK
    if rest == 1:
        lines.append("the last byte of logger.bin is not a whole block and was ignored")
    elif rest > 1:
        lines.append(f"the last {rest} bytes of logger.bin are not a whole block and were ignored")
    return "".join(line + "\n" for line in lines).encode()


def run_converter(exe, data, directory):
    """The converter's standard output and logger.csv for `data` as
    logger.bin, run in `directory`, after checking its notes."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "logger.bin"), "wb") as file:
        file.write(data)
    done = subprocess.run([exe], cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          check=False)
    assert done.returncode == 0, done.stdout
    assert done.stderr == notes(data)
    with open(os.path.join(directory, "logger.csv"), "rb") as file:
        return done.stdout, file.read()


def console_lines(recordings):
    """The converter's console output for read_recordings()' frame (Linux:
    LF line ends)."""
    return b"".join(b"%s,%s,%s\n" % (header.encode("latin-1"), start.encode(), stop.encode())
                    for header, start, stop in zip(recordings["header"], recordings["start_text"],
                                                   recordings["stop_text"]))


# -- The clock, modelled from the file's description -------------------------


def face(byte):
    """A stamp byte's value as the duration counts it: nibbles at face value."""
    return (byte >> 4) * 10 + (byte & 0x0F)


def clock_seconds(stamp_bytes):
    """Seconds since 1970 of a stamp, or None when it is no date and time."""
    if any((byte >> 4) > 9 or (byte & 0x0F) > 9 for i, byte in enumerate(stamp_bytes) if i != 4):
        return None
    seconds, minutes, hours, day, _, month, year = (face(byte) for byte in stamp_bytes)
    year += 2000 if year < 69 else 1900
    try:
        when = datetime.datetime(year, month, day, hours, minutes, seconds)
    except ValueError:
        return None
    return (when - EPOCH) // datetime.timedelta(seconds=1)


def duration(block):
    start, stop = block[17:24], block[24:31]
    total = sum((face(stop[i]) - face(start[i])) * weight for i, weight in ((2, 3600), (1, 60), (0, 1))) + 1
    return total + 86400 if total < 0 else total


def hundredths(text):
    """The value of an elapsed text of logger.csv, in hundredths."""
    negative = text.startswith("-")
    value = int(text.lstrip("-").replace(".", ""))
    return -value if negative else value


def clock_spread(block):
    """Whether a recording's samples spread over its stamps' span rather than
    logger.csv's duration, and the seconds they spread over."""
    start, stop = clock_seconds(block[17:24]), clock_seconds(block[24:31])
    if None not in (start, stop) and block[31] > 0 and stop - start + 1 > duration(block):
        return True, stop - start + 1
    return False, duration(block)


def clock_times(block, elapsed_texts):
    """The clock time of each row of a recording, ns since 1970 (NAT when
    not dated), given its rows' elapsed texts in logger.csv."""
    start = clock_seconds(block[17:24])
    count = block[31]
    if start is None:
        return [NAT] * len(elapsed_texts)
    multi_day, span = clock_spread(block)
    if multi_day:
        offsets = [(2 * 100 * i * span + count) // (2 * count) for i in range(len(elapsed_texts))]
    else:
        offsets = [hundredths(text) for text in elapsed_texts]
    return [start * 10**9 + offset * 10**7 for offset in offsets]
