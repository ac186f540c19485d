"""Talks to tivarel-simulator with PyVISA's pure-Python backend: an
independent VISA client on the raw socket and VXI-11 transports."""
import sys

import pyvisa
from pyvisa_py.protocols import rpc

ports = dict(line.split() for line in open(sys.argv[1]) if line.strip())
# The simulator's port mapper does not run on the privileged port 111 here.
rpc.PMAP_PORT = int(ports["portmapper"])

rm = pyvisa.ResourceManager("@py")
resources = [
    "TCPIP::127.0.0.1::%s::SOCKET" % ports["socket"],
    "TCPIP::127.0.0.1::inst0::INSTR",
]
for resource in resources:
    inst = rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=3000)
    idn = inst.query("*IDN?").strip()
    assert idn.startswith("Vektra,ZRV-3"), idn
    inst.write("*CLS;*ESE 61;*SRE 40")
    inst.write("SENS1:FREQ:STAR 1E8;SENS1:FREQ:STOP 1E9")
    assert float(inst.query("SENS1:FREQ:SPAN?")) == 9e8
    inst.write("*CLS;INIT1;*WAI;*OPC")
    trace = inst.query_binary_values(":FORM REAL,32;*CLS;:TRAC1? TRACE1", datatype="f", is_big_endian=False)
    assert len(trace) == 625, len(trace)
    assert -150 < min(trace) and max(trace) < 0, (min(trace), max(trace))
    inst.write("SENS:SWE:POIN 50")  # out of range: an instrument error
    # A write may be acknowledged before the instrument has parsed it; *OPC?
    # orders the status read after the command, as a real client would.
    assert inst.query("*OPC?").strip() == "1"
    # This PyVISA backend has no status read on raw sockets: ask in-band there.
    stb = inst.read_stb() if resource.endswith("INSTR") else int(inst.query("*STB?"))
    assert stb & 0x04, stb
    error = inst.query("SYST:ERR?").strip()
    assert error == '-222,"Data out of range"', error
    print("%s: %s, %d points, %.1f .. %.1f dBm" % (resource, idn, len(trace), min(trace), max(trace)))
    inst.close()
rm.close()
