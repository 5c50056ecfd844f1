"""logger.bin blocks made byte by byte, for the web page's tests and benchmark."""
import datetime

BLOCK = 256


def stamp(year, month, day, hours, minutes, seconds):
    """The seven bytes of a stamp from its fields as stored (BCD: 0x59 for 59)."""
    return bytes([seconds, minutes, hours, day, 0x00, month, year])


def bcd(value):
    return value // 10 * 16 + value % 10


def stamp_of(moment):
    """The stamp of a datetime, in BCD."""
    return stamp(*(bcd(v) for v in (moment.year % 100, moment.month, moment.day, moment.hour, moment.minute,
                                     moment.second)))


def block(header, samples, count=None, start=stamp(0x14, 0x01, 0x13, 0x09, 0x30, 0x05),
          stop=stamp(0x14, 0x01, 0x13, 0x09, 0x31, 0x04)):
    """One recording block: its 13 header bytes, the stamps (by default
    14/1/13 9:30:5 to 9:31:4), the samples."""
    assert len(header) == 13
    data = bytearray(BLOCK)
    data[0:13] = header
    data[17:24] = start
    data[24:31] = stop
    data[31] = len(samples) if count is None else count
    data[32:32 + len(samples)] = bytes(s & 0xFF for s in samples)
    return bytes(data)


def consecutive_recordings(count, first=datetime.datetime(2025, 12, 31, 20, 0, 0)):
    """`count` full recordings of a logger sampling every 10 s, one after
    another with a minute between them: days of one time line."""
    blocks = []
    moment = first
    for k in range(count):
        stop = moment + datetime.timedelta(seconds=224 * 10 - 1)
        blocks.append(block(b"Logge%08d" % k, [(k + i) % 200 - 100 for i in range(224)], start=stamp_of(moment),
                            stop=stamp_of(stop)))
        moment = stop + datetime.timedelta(seconds=61)
    return b"".join(blocks)
