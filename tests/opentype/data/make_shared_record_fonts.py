# Builds the fuzz seeds whose layout records share one part by the thousand: for each, the
# table alone (its first byte the kind, as the layout fuzz target reads it) and the small
# layout font (argv[1], tests/fuzz/opentype_import/corpus/layout.ttf) with the table in it, into
# the folder argv[2]. fontTools writes identical parts once, at one offset. Run with
# python3-fonttools; the files are checked in.
import sys
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.otBase import BaseTTXConverter

def order_of(n):
    return ['.notdef'] + ['g%d' % i for i in range(1, n)]

def compile_table(tag, table, order):
    f = TTFont()
    f.setGlyphOrder(order)
    t = newTable(tag)
    t.table = table
    return t.compile(f)

def script_list(tags, feature_indices):
    sl = ot.ScriptList()
    sl.ScriptRecord = []
    for tag in tags:
        r = ot.ScriptRecord()
        r.ScriptTag = tag
        r.Script = ot.Script()
        r.Script.DefaultLangSys = ot.LangSys()
        r.Script.DefaultLangSys.LookupOrder = None
        r.Script.DefaultLangSys.ReqFeatureIndex = 0xFFFF
        r.Script.DefaultLangSys.FeatureIndex = list(feature_indices)
        r.Script.DefaultLangSys.FeatureCount = len(feature_indices)
        r.Script.LangSysRecord = []
        r.Script.LangSysCount = 0
        sl.ScriptRecord.append(r)
    sl.ScriptCount = len(sl.ScriptRecord)
    return sl

def feature_list(tags_and_lookups):
    fl = ot.FeatureList()
    fl.FeatureRecord = []
    for tag, lookups in tags_and_lookups:
        r = ot.FeatureRecord()
        r.FeatureTag = tag
        r.Feature = ot.Feature()
        r.Feature.FeatureParams = None
        r.Feature.LookupListIndex = list(lookups)
        r.Feature.LookupCount = len(lookups)
        fl.FeatureRecord.append(r)
    fl.FeatureCount = len(fl.FeatureRecord)
    return fl

def lookup(type_, subtables):
    l = ot.Lookup()
    l.LookupType = type_
    l.LookupFlag = 0
    l.SubTable = subtables
    l.SubTableCount = len(subtables)
    return l

def scripts_sharing_a_lookup_of_shared_subtables(scripts, subtables):
    order = order_of(6)
    tags = ['s%03d' % i if i < 1000 else 'z%03d' % (i - 1000) if i < 2000 else 'y%03d' % (i - 2000) if i < 3000
            else 'x%03d' % (i - 3000) if i < 4000 else 'w%03d' % (i - 4000) for i in range(scripts)]
    tags.sort()
    t = ot.GSUB()
    t.Version = 0x00010000
    t.ScriptList = script_list(tags, [0])
    t.FeatureList = feature_list([('liga', [0])])
    subs = []
    for _ in range(subtables):
        s = ot.SingleSubst()
        s.mapping = {'g3': 'g5'}
        subs.append(s)
    t.LookupList = ot.LookupList()
    t.LookupList.Lookup = [lookup(1, subs)]
    t.LookupList.LookupCount = 1
    return compile_table('GSUB', t, order)

def ligatures_of_shared_sets(firsts, repeats):
    order = order_of(firsts + 3)
    t = ot.GSUB()
    t.Version = 0x00010000
    t.ScriptList = script_list(['latn'], [0])
    t.FeatureList = feature_list([('liga', [0])])
    st = ot.LigatureSubst()
    ligature = ot.Ligature()
    ligature.LigGlyph = order[firsts + 1]
    ligature.Component = [order[firsts + 2]]
    st.ligatures = {order[1 + i]: [ligature] * repeats for i in range(firsts)}
    t.LookupList = ot.LookupList()
    t.LookupList.Lookup = [lookup(4, [st])]
    t.LookupList.LookupCount = 1
    return compile_table('GSUB', t, order)

def mark_to_base(marks, bases):
    order = order_of(1 + marks + bases)
    t = ot.GPOS()
    t.Version = 0x00010000
    t.ScriptList = script_list(['latn'], [0])
    t.FeatureList = feature_list([('mark', [0])])
    st = ot.MarkBasePos()
    st.Format = 1
    st.MarkCoverage = ot.Coverage()
    st.MarkCoverage.glyphs = order[1:1 + marks]
    st.BaseCoverage = ot.Coverage()
    st.BaseCoverage.glyphs = order[1 + marks:]
    st.ClassCount = 1
    anchor = ot.Anchor()
    anchor.Format = 1
    anchor.XCoordinate, anchor.YCoordinate = 100, 500
    st.MarkArray = ot.MarkArray()
    st.MarkArray.MarkRecord = []
    for _ in range(marks):
        m = ot.MarkRecord()
        m.Class = 0
        m.MarkAnchor = anchor
        st.MarkArray.MarkRecord.append(m)
    st.MarkArray.MarkCount = marks
    st.BaseArray = ot.BaseArray()
    st.BaseArray.BaseRecord = []
    for _ in range(bases):
        b = ot.BaseRecord()
        b.BaseAnchor = [anchor]
        st.BaseArray.BaseRecord.append(b)
    st.BaseArray.BaseCount = bases
    t.LookupList = ot.LookupList()
    t.LookupList.Lookup = [lookup(4, [st])]
    t.LookupList.LookupCount = 1
    return compile_table('GPOS', t, order)

def save(base, out, tag, data, kind):
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    f = TTFont(base)
    t = DefaultTable(tag)
    t.data = data
    f[tag] = t
    f.save(out + '.ttf')
    with open(out, 'wb') as o:
        o.write(bytes([kind]) + data)

if __name__ == '__main__':
    base, folder = sys.argv[1], sys.argv[2]
    for name, tag, kind, data in [
        ('gsub_scripts_sharing_a_lookup_of_shared_subtables', 'GSUB', 0,
         scripts_sharing_a_lookup_of_shared_subtables(5000, 5000)),
        ('gpos_mark_to_base_of_many_marks_and_bases', 'GPOS', 1, mark_to_base(3000, 3000)),
        ('gsub_ligatures_of_shared_sets', 'GSUB', 0, ligatures_of_shared_sets(120, 120)),
    ]:
        save(base, folder + '/' + name, tag, data, kind)
        print(name, len(data))
