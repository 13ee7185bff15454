#!/usr/bin/env python3
"""Writes corpus_packet_reader/seed_binary_sparse_references: a binary packet
file whose reference numbers lie about a thousand apart (all below the
reader's cap of 2^24), defined by owner and string packets and used forward
by values packets that name numbers never defined, so the fuzzer starts from
the spread that once made the reference table allocate a block per number.
The types are those of packet_reader.cpp."""
import os
import struct

def le32(v):
    return struct.pack('<i', v)

def packet(type_id, flag, body):
    return le32(type_id) + le32(flag) + le32(len(body)) + body

def values_body(number):
    # The fields ValuesType::read takes, in order, then the forward reference.
    b = b'\x01' + b'c' + b'\xc8' + struct.pack('<h', -3) + struct.pack('<H', 4)
    b += struct.pack('<i', -5) + struct.pack('<I', 6) + struct.pack('<q', -7) + struct.pack('<Q', 8)
    b += struct.pack('<f', 1.5) + struct.pack('<d', 2.5) + b'x\x00'
    b += b'\x01\x00\x01\x00' + struct.pack('<4i', 1, 2, 3, 4) + struct.pack('<4d', 0.5, 1.0, 2.0, 4.0)
    return b + struct.pack('<I', number)

TYPES = ['packetFile_string', 'packetFile_EOF', 'values', 'owner', 'parcel']
out = b'^@\n1\n1 1 1\n1 2 4 8 4 8 8\n@\n'
out += b''.join(b'%4d %s\n' % (i, t.encode()) for i, t in enumerate(TYPES)) + b'@\n'
for k in range(60):
    owner = 7 + k * 1000
    n = 1 + k % 3
    out += packet(3, 1, le32(owner) + le32(n))                 # owner of n values
    out += packet(0, 1, le32(owner + 250) + b's%d\x00' % k)   # a string, never used
    out += packet(2, 0, values_body(owner + 500))              # waits for an undefined number
    out += packet(4, 0, le32(owner) + le32(0) + le32(n) + struct.pack('<%dd' % n, *range(n)))  # its values
out += packet(2, 0, values_body((1 << 24) - 1))                # the highest number the reader takes
out += packet(1, 0, b'')
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus_packet_reader',
                    'seed_binary_sparse_references')
with open(path, 'wb') as f:
    f.write(out)
print(path, len(out))
