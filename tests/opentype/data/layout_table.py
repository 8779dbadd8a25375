# GSUB and GPOS tables for the fixture makers: one script whose default language lists every
# feature.
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot


def coverage(glyphs):
    c = ot.Coverage()
    c.glyphs = list(glyphs)
    return c


def lookup(kind, subtables):
    l = ot.Lookup()
    l.LookupType, l.LookupFlag = kind, 0
    l.SubTable = subtables
    l.SubTableCount = len(subtables)
    return l


def layout(tag, features, lookups, script="latn"):
    """features: (tag, lookup indices) records, all listed by the script's default language."""
    table = newTable(tag)
    t = (ot.GPOS if tag == "GPOS" else ot.GSUB)()
    t.Version = 0x00010000
    t.LookupList = ot.LookupList()
    t.LookupList.Lookup = lookups
    t.LookupList.LookupCount = len(lookups)
    t.FeatureList = ot.FeatureList()
    t.FeatureList.FeatureRecord = []
    for ftag, indices in features:
        r = ot.FeatureRecord()
        r.FeatureTag = ftag
        r.Feature = ot.Feature()
        r.Feature.FeatureParams = None
        r.Feature.LookupListIndex = list(indices)
        r.Feature.LookupCount = len(indices)
        t.FeatureList.FeatureRecord.append(r)
    t.FeatureList.FeatureCount = len(features)
    lang = ot.DefaultLangSys()
    lang.LookupOrder = None
    lang.ReqFeatureIndex = 0xFFFF
    lang.FeatureIndex = list(range(len(features)))
    lang.FeatureCount = len(features)
    record = ot.ScriptRecord()
    record.ScriptTag = script
    record.Script = ot.Script()
    record.Script.DefaultLangSys = lang
    record.Script.LangSysRecord = []
    record.Script.LangSysCount = 0
    t.ScriptList = ot.ScriptList()
    t.ScriptList.ScriptRecord = [record]
    t.ScriptList.ScriptCount = 1
    table.table = t
    return table
