/*
 * Fills a database with invented client records of a securities company whose fields agree with
 * one another. fill() plans a tree of branches, writes the company, the lookup tables and the
 * branches, then hands the ids the database gave the branches to a ClientMaker, whose rows
 * writeClients() stores; the notices come last. Random choices go through the seeded Random and
 * dates are reckoned from options.today rather than the clock. A client row depends on the
 * options, the branches and its own number, not on the rows made before it. The writers stop at
 * the first error and return it.
 */
#include "demo/DemoData.h"

#include <sqlite3.h>

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <climits>
#include <memory>

#include "db/Connection.h"
#include "db/Pinyin.h"

using namespace Qt::Literals::StringLiterals;

namespace demo {

namespace {

QString text(const char16_t* literal) {
    return QString::fromUtf16(literal);
}

// The empty text, not null: the NOT NULL DEFAULT '' columns take it, a null QString
// would be bound as NULL.
QString empty() {
    return QStringLiteral("");
}

QStringList texts(std::initializer_list<const char16_t*> literals) {
    QStringList out;
    out.reserve(qsizetype(literals.size()));
    for (const char16_t* l : literals) {
        out.append(text(l));
    }
    return out;
}

// Entries drawn with given weights: the cumulative weights are searched by binary search.
class Weighted {
public:
    struct Entry {
        const char16_t* text;
        int weight;
    };
    // Keeps running totals in place of the weights: 55, 20, 10, 12, 3 become 55, 75, 85, 97, 100.
    // The weights need not add up to a round number, because index() draws below the last total,
    // but there must be at least one entry for that total to exist.
    Weighted(std::initializer_list<Entry> entries) {
        int total = 0;
        for (const Entry& e : entries) {
            items_.append(text(e.text));
            total += e.weight;
            cumulative_.append(total);
        }
    }
    // upper_bound finds the first total greater than r, so an entry of weight w owns exactly w
    // values of r. With totals 55, 75, 85, r = 54 gives index 0 and r = 55 gives index 1.
    int index(Random& random) const {
        const int r = random.below(cumulative_.last());
        return int(std::upper_bound(cumulative_.cbegin(), cumulative_.cend(), r) - cumulative_.cbegin());
    }
    const QString& pick(Random& random) const { return items_.at(index(random)); }
    const QStringList& items() const { return items_; }

private:
    QStringList items_;
    QList<int> cumulative_;
};

// Cities the branches, addresses, native places and ID numbers draw on; grouped by
// province, the provinces in the order a company opens branches in them.
struct Place {
    const char16_t* province;      // short form, as in branch names: 广东
    const char16_t* provinceFull;  // as in addresses: 广东省
    const char16_t* city;          // empty for the municipalities
    const char16_t* district;
    const char16_t* code;  // administrative division code, the first six digits of an ID number
    const char16_t* postcode;
};

// Rows of one province must stay adjacent: planBranches starts a new province wherever the short
// name differs from the row above. Branches and clients refer to a place by its index in this
// table.
constexpr Place kPlaces[] = {
    {u"上海", u"上海市", u"", u"浦东新区", u"310115", u"200120"},
    {u"上海", u"上海市", u"", u"黄浦区", u"310101", u"200001"},
    {u"上海", u"上海市", u"", u"徐汇区", u"310104", u"200030"},
    {u"北京", u"北京市", u"", u"西城区", u"110102", u"100032"},
    {u"北京", u"北京市", u"", u"朝阳区", u"110105", u"100020"},
    {u"北京", u"北京市", u"", u"海淀区", u"110108", u"100080"},
    {u"广东", u"广东省", u"广州市", u"天河区", u"440106", u"510620"},
    {u"广东", u"广东省", u"深圳市", u"福田区", u"440304", u"518000"},
    {u"广东", u"广东省", u"佛山市", u"禅城区", u"440604", u"528000"},
    {u"浙江", u"浙江省", u"杭州市", u"上城区", u"330102", u"310002"},
    {u"浙江", u"浙江省", u"宁波市", u"海曙区", u"330203", u"315000"},
    {u"浙江", u"浙江省", u"温州市", u"鹿城区", u"330302", u"325000"},
    {u"江苏", u"江苏省", u"南京市", u"玄武区", u"320102", u"210018"},
    {u"江苏", u"江苏省", u"苏州市", u"姑苏区", u"320508", u"215000"},
    {u"江苏", u"江苏省", u"无锡市", u"梁溪区", u"320213", u"214000"},
    {u"山东", u"山东省", u"济南市", u"历下区", u"370102", u"250011"},
    {u"山东", u"山东省", u"青岛市", u"市南区", u"370202", u"266001"},
    {u"四川", u"四川省", u"成都市", u"锦江区", u"510104", u"610021"},
    {u"四川", u"四川省", u"绵阳市", u"涪城区", u"510703", u"621000"},
    {u"湖北", u"湖北省", u"武汉市", u"江汉区", u"420103", u"430015"},
    {u"福建", u"福建省", u"福州市", u"鼓楼区", u"350102", u"350001"},
    {u"福建", u"福建省", u"厦门市", u"思明区", u"350203", u"361001"},
    {u"湖南", u"湖南省", u"长沙市", u"芙蓉区", u"430102", u"410011"},
    {u"河南", u"河南省", u"郑州市", u"金水区", u"410105", u"450000"},
    {u"安徽", u"安徽省", u"合肥市", u"蜀山区", u"340104", u"230031"},
    {u"天津", u"天津市", u"", u"和平区", u"120101", u"300041"},
    {u"重庆", u"重庆市", u"", u"渝中区", u"500103", u"400010"},
    {u"辽宁", u"辽宁省", u"沈阳市", u"和平区", u"210102", u"110001"},
    {u"辽宁", u"辽宁省", u"大连市", u"中山区", u"210202", u"116001"},
    {u"陕西", u"陕西省", u"西安市", u"雁塔区", u"610113", u"710061"},
    {u"河北", u"河北省", u"石家庄市", u"长安区", u"130102", u"050011"},
    {u"河北", u"河北省", u"唐山市", u"路北区", u"130203", u"063000"},
    {u"江西", u"江西省", u"南昌市", u"东湖区", u"360102", u"330006"},
    {u"云南", u"云南省", u"昆明市", u"五华区", u"530102", u"650021"},
    {u"广西", u"广西壮族自治区", u"南宁市", u"青秀区", u"450103", u"530022"},
    {u"山西", u"山西省", u"太原市", u"小店区", u"140105", u"030032"},
    {u"黑龙江", u"黑龙江省", u"哈尔滨市", u"南岗区", u"230103", u"150001"},
    {u"吉林", u"吉林省", u"长春市", u"朝阳区", u"220104", u"130012"},
    {u"贵州", u"贵州省", u"贵阳市", u"南明区", u"520102", u"550001"},
    {u"内蒙古", u"内蒙古自治区", u"呼和浩特市", u"新城区", u"150102", u"010050"},
    {u"新疆", u"新疆维吾尔自治区", u"乌鲁木齐市", u"天山区", u"650102", u"830002"},
    {u"甘肃", u"甘肃省", u"兰州市", u"城关区", u"620102", u"730030"},
    {u"海南", u"海南省", u"海口市", u"龙华区", u"460106", u"570105"},
    {u"宁夏", u"宁夏回族自治区", u"银川市", u"兴庆区", u"640104", u"750001"},
    {u"青海", u"青海省", u"西宁市", u"城东区", u"630102", u"810007"},
    {u"西藏", u"西藏自治区", u"拉萨市", u"城关区", u"540102", u"850000"},
};
constexpr int kPlaceCount = int(std::size(kPlaces));

// 上海, 广州: the short name of a place's city as branch names and native places use it.
QString cityShort(const Place& p) {
    // The municipalities have an empty city and fall back to the province; elsewhere the last
    // character, 市, is dropped. All three rows of 上海 therefore give the same short name.
    const QString city = text(p.city);
    return city.isEmpty() ? text(p.province) : city.chopped(1);
}

// Province and city without 市, such as 广东广州, or just 上海 for a municipality. Places in the same
// city give equal texts, which is why lookups() removes duplicates.
QString nativePlace(const Place& p) {
    const QString city = text(p.city);
    return city.isEmpty() ? text(p.province) : text(p.province) + city.chopped(1);
}

QString regionOf(const Place& p) {
    return text(p.provinceFull) + text(p.city) + text(p.district);
}

// This list and the ones like it below are function-local statics: built at the first call, shared
// by later calls, and returned by reference so that pickFrom can hand out references into them.
const QStringList& roads() {
    static const QStringList list =
        texts({u"人民路", u"解放路", u"中山路", u"建设路", u"南京路", u"淮海路",   u"长安街",   u"和平路",
               u"新华路", u"胜利路", u"文化路", u"黄河路", u"长江路", u"滨江大道", u"世纪大道", u"东风路",
               u"青年路", u"光明路", u"幸福路", u"朝阳路", u"花园路", u"友谊路",   u"学府路",   u"迎宾大道",
               u"金融街", u"科技路", u"体育路", u"北京路", u"延安路", u"湖滨路",   u"振兴路",   u"商业街"});
    return list;
}

// What a branch of each level is called and does.
const char16_t* const kLevelSuffix[] = {u"分公司", u"证券营业部", u"服务部", u"服务点", u"工作站"};

// Indexed by level - 1, in step with kLevelSuffix. Both have five entries, the limit to which
// planBranches clamps the number of levels.
const QList<QStringList>& duties() {
    static const QList<QStringList> list = {
        texts({u"统筹辖区各营业部的经营管理、合规风控与客户服务",
               u"负责辖区业务拓展、营业部督导和重大客户维护"}),
        texts({u"办理客户开户、证券交易、资金存取与投资咨询", u"负责本营业部经纪业务、客户服务与适当性管理",
               u"承办开户见证、交易委托及融资融券业务"}),
        texts({u"为周边客户提供开户见证、交易指导与理财服务", u"负责社区客户开发、投资者教育与回访"}),
        texts({u"驻点开展投资者教育、客户回访与业务咨询", u"协助营业部办理客户资料收集与变更"}),
        texts({u"协助办理客户资料收集与业务咨询", u"开展投资者教育宣传与客户联络"}),
    };
    return list;
}

// The list must not be empty, and it must outlive the returned reference. An entry that stands in
// the list twice is twice as likely to be picked.
const QString& pickFrom(Random& random, const QStringList& list) {
    return list.at(random.below(int(list.size())));
}

// Level sizes grow towards the leaves (weights 2, 3, 4, ...) and every level has one.
QList<int> levelSizes(int count, int levels) {
    // Needs count to be at least levels, which planBranches ensures by its clamp. With count 10
    // and 3 levels the weights 2, 3, 4 add up to 9 and the rounded-down shares are 2, 3, 4; the
    // one branch left over goes to the last level, giving 2, 3, 5.
    QList<int> sizes(levels, 1);
    int weightSum = 0;
    for (int l = 0; l < levels; ++l) {
        weightSum += l + 2;
    }
    int given = 0;
    for (int l = 0; l < levels; ++l) {
        sizes[l] = std::max(1, count * (l + 2) / weightSum);
        given += sizes[l];
    }
    // Rounding down leaves some branches undistributed. They go out one at a time from the deepest
    // level upwards, wrapping round, so the leaves gain first.
    for (int l = levels - 1; given < count; l = (l + levels - 1) % levels) {
        ++sizes[l];
        ++given;
    }
    // Takes back what the minimum of one per level gave beyond count, sparing levels that are
    // already at one. If every level were at one with given still above count, the loop could not
    // end; hence the condition on count and levels.
    for (int l = 0; given > count; l = (l + 1) % levels) {
        if (sizes[l] > 1) {
            --sizes[l];
            --given;
        }
    }
    return sizes;
}

// Starts at "second" because the plain name counts as the first.
const char16_t* const kOrdinals[] = {u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};

// A name not yet taken: the base, or the base with an ordinal before the suffix.
QString uniqueName(const QString& stem, const QString& suffix, QSet<QString>& taken) {
    // If 广东分公司 is taken, the next tries are 广东第二分公司, 广东第三分公司 and so on up to 第九; from then on a
    // plain number is put in, beginning with 10 (n = 8, plus 2). The result is entered in taken,
    // so the caller must not insert it again.
    QString name = stem + suffix;
    for (int n = 0; taken.contains(name); ++n) {
        name = stem +
               (n < int(std::size(kOrdinals)) ? u"第"_s + text(kOrdinals[n]) : QString::number(n + 2)) +
               suffix;
    }
    taken.insert(name);
    return name;
}

// ---- people -------------------------------------------------------------------------

struct NameChar {
    const char16_t* text;
    // Latin letters without tones. They end up in e-mail names; the reading columns of a client
    // come from db::pinyin instead.
    const char* pinyin;
    int weight;
};

// Surnames by how common they are (per ten thousand people, roughly). The hundred most
// common come first; they cover about six people in seven, the rarer ones after them the
// rest, so that the weights add up to about ten thousand.
constexpr NameChar kSurnames[] = {
    {u"王", "wang", 710}, {u"李", "li", 700},        {u"张", "zhang", 680}, {u"刘", "liu", 540},
    {u"陈", "chen", 460}, {u"杨", "yang", 310},      {u"黄", "huang", 250}, {u"赵", "zhao", 230},
    {u"吴", "wu", 210},   {u"周", "zhou", 210},      {u"徐", "xu", 170},    {u"孙", "sun", 150},
    {u"马", "ma", 150},   {u"朱", "zhu", 130},       {u"胡", "hu", 130},    {u"郭", "guo", 110},
    {u"何", "he", 110},   {u"高", "gao", 100},       {u"林", "lin", 100},   {u"罗", "luo", 90},
    {u"郑", "zheng", 90}, {u"梁", "liang", 90},      {u"谢", "xie", 80},    {u"宋", "song", 70},
    {u"唐", "tang", 70},  {u"许", "xu", 70},         {u"韩", "han", 70},    {u"冯", "feng", 70},
    {u"邓", "deng", 70},  {u"曹", "cao", 60},        {u"彭", "peng", 60},   {u"曾", "zeng", 60},
    {u"肖", "xiao", 60},  {u"田", "tian", 50},       {u"董", "dong", 50},   {u"袁", "yuan", 50},
    {u"潘", "pan", 50},   {u"于", "yu", 50},         {u"蒋", "jiang", 50},  {u"蔡", "cai", 50},
    {u"余", "yu", 50},    {u"杜", "du", 50},         {u"叶", "ye", 50},     {u"程", "cheng", 50},
    {u"苏", "su", 40},    {u"魏", "wei", 40},        {u"吕", "lv", 40},     {u"丁", "ding", 40},
    {u"任", "ren", 40},   {u"沈", "shen", 40},       {u"姚", "yao", 40},    {u"卢", "lu", 40},
    {u"姜", "jiang", 40}, {u"崔", "cui", 40},        {u"钟", "zhong", 40},  {u"谭", "tan", 40},
    {u"陆", "lu", 30},    {u"汪", "wang", 30},       {u"范", "fan", 30},    {u"金", "jin", 30},
    {u"石", "shi", 30},   {u"廖", "liao", 30},       {u"贾", "jia", 30},    {u"夏", "xia", 30},
    {u"韦", "wei", 30},   {u"付", "fu", 30},         {u"方", "fang", 30},   {u"白", "bai", 30},
    {u"邹", "zou", 30},   {u"孟", "meng", 30},       {u"熊", "xiong", 30},  {u"秦", "qin", 30},
    {u"邱", "qiu", 30},   {u"江", "jiang", 30},      {u"尹", "yin", 30},    {u"薛", "xue", 30},
    {u"闫", "yan", 30},   {u"段", "duan", 30},       {u"雷", "lei", 30},    {u"侯", "hou", 30},
    {u"龙", "long", 30},  {u"史", "shi", 30},        {u"陶", "tao", 20},    {u"黎", "li", 20},
    {u"贺", "he", 20},    {u"顾", "gu", 20},         {u"毛", "mao", 20},    {u"郝", "hao", 20},
    {u"龚", "gong", 20},  {u"邵", "shao", 20},       {u"万", "wan", 20},    {u"钱", "qian", 20},
    {u"严", "yan", 20},   {u"武", "wu", 20},         {u"戴", "dai", 20},    {u"莫", "mo", 20},
    {u"孔", "kong", 20},  {u"向", "xiang", 20},      {u"汤", "tang", 20},   {u"欧阳", "ouyang", 4},
    {u"司马", "sima", 1}, {u"上官", "shangguan", 1}, {u"诸葛", "zhuge", 1}, {u"乔", "qiao", 20},
    {u"赖", "lai", 20},   {u"文", "wen", 20},        {u"施", "shi", 20},    {u"洪", "hong", 20},
    {u"樊", "fan", 20},   {u"殷", "yin", 19},        {u"季", "ji", 19},     {u"庞", "pang", 19},
    {u"聂", "nie", 19},   {u"焦", "jiao", 19},       {u"覃", "qin", 19},    {u"康", "kang", 19},
    {u"易", "yi", 19},    {u"常", "chang", 19},      {u"牛", "niu", 19},    {u"左", "zuo", 18},
    {u"颜", "yan", 18},   {u"章", "zhang", 18},      {u"鲁", "lu", 18},     {u"葛", "ge", 18},
    {u"伍", "wu", 18},    {u"柳", "liu", 18},        {u"倪", "ni", 18},     {u"申", "shen", 18},
    {u"尚", "shang", 18}, {u"俞", "yu", 18},         {u"梅", "mei", 17},    {u"艾", "ai", 17},
    {u"甘", "gan", 17},   {u"房", "fang", 17},       {u"安", "an", 17},     {u"车", "che", 17},
    {u"温", "wen", 17},   {u"祝", "zhu", 17},        {u"关", "guan", 17},   {u"纪", "ji", 17},
    {u"舒", "shu", 17},   {u"屈", "qu", 16},         {u"耿", "geng", 16},   {u"宁", "ning", 16},
    {u"项", "xiang", 16}, {u"喻", "yu", 16},         {u"柴", "chai", 16},   {u"岳", "yue", 16},
    {u"齐", "qi", 16},    {u"盛", "sheng", 16},      {u"管", "guan", 16},   {u"包", "bao", 15},
    {u"翟", "zhai", 15},  {u"单", "shan", 15},       {u"符", "fu", 15},     {u"毕", "bi", 15},
    {u"霍", "huo", 15},   {u"涂", "tu", 15},         {u"卓", "zhuo", 15},   {u"邢", "xing", 15},
    {u"华", "hua", 15},   {u"骆", "luo", 15},        {u"宫", "gong", 14},   {u"戚", "qi", 14},
    {u"苗", "miao", 14},  {u"褚", "chu", 14},        {u"米", "mi", 14},     {u"童", "tong", 14},
    {u"牟", "mou", 14},   {u"阮", "ruan", 14},       {u"蓝", "lan", 14},    {u"欧", "ou", 14},
    {u"蒲", "pu", 14},    {u"穆", "mu", 13},         {u"冉", "ran", 13},    {u"鲍", "bao", 13},
    {u"靳", "jin", 13},   {u"谷", "gu", 13},         {u"路", "lu", 13},     {u"郎", "lang", 13},
    {u"滕", "teng", 13},  {u"凌", "ling", 13},       {u"裴", "pei", 13},    {u"晏", "yan", 12},
    {u"边", "bian", 12},  {u"闵", "min", 12},        {u"吉", "ji", 12},     {u"佟", "tong", 12},
    {u"席", "xi", 12},
};

// With equal weights the draw is uniform. An index drawn for this table means nothing in
// kFemaleChars, so State::name switches the pool and the table together.
constexpr NameChar kMaleChars[] = {
    {u"伟", "wei", 1},  {u"强", "qiang", 1}, {u"磊", "lei", 1},   {u"军", "jun", 1},   {u"勇", "yong", 1},
    {u"杰", "jie", 1},  {u"涛", "tao", 1},   {u"明", "ming", 1},  {u"超", "chao", 1},  {u"刚", "gang", 1},
    {u"平", "ping", 1}, {u"辉", "hui", 1},   {u"鹏", "peng", 1},  {u"华", "hua", 1},   {u"飞", "fei", 1},
    {u"鑫", "xin", 1},  {u"波", "bo", 1},    {u"斌", "bin", 1},   {u"宇", "yu", 1},    {u"浩", "hao", 1},
    {u"凯", "kai", 1},  {u"健", "jian", 1},  {u"俊", "jun", 1},   {u"帆", "fan", 1},   {u"旭", "xu", 1},
    {u"宁", "ning", 1}, {u"龙", "long", 1},  {u"林", "lin", 1},   {u"阳", "yang", 1},  {u"建", "jian", 1},
    {u"国", "guo", 1},  {u"峰", "feng", 1},  {u"亮", "liang", 1}, {u"成", "cheng", 1}, {u"志", "zhi", 1},
    {u"文", "wen", 1},  {u"东", "dong", 1},  {u"海", "hai", 1},   {u"晨", "chen", 1},  {u"博", "bo", 1},
    {u"子", "zi", 1},   {u"豪", "hao", 1},   {u"宏", "hong", 1},  {u"德", "de", 1},    {u"新", "xin", 1},
    {u"永", "yong", 1}, {u"振", "zhen", 1},  {u"立", "li", 1},    {u"毅", "yi", 1},    {u"睿", "rui", 1},
    {u"轩", "xuan", 1}, {u"泽", "ze", 1},    {u"航", "hang", 1},  {u"力", "li", 1},    {u"嘉", "jia", 1},
    {u"天", "tian", 1}, {u"忠", "zhong", 1}, {u"祥", "xiang", 1}, {u"庆", "qing", 1},  {u"兵", "bing", 1},
    {u"锋", "feng", 1}, {u"栋", "dong", 1},  {u"铭", "ming", 1},  {u"春", "chun", 1},  {u"彬", "bin", 1},
};

constexpr NameChar kFemaleChars[] = {
    {u"芳", "fang", 1}, {u"娜", "na", 1},   {u"敏", "min", 1},  {u"静", "jing", 1}, {u"丽", "li", 1},
    {u"艳", "yan", 1},  {u"娟", "juan", 1}, {u"霞", "xia", 1},  {u"秀", "xiu", 1},  {u"英", "ying", 1},
    {u"玲", "ling", 1}, {u"燕", "yan", 1},  {u"婷", "ting", 1}, {u"雪", "xue", 1},  {u"慧", "hui", 1},
    {u"倩", "qian", 1}, {u"颖", "ying", 1}, {u"琳", "lin", 1},  {u"洁", "jie", 1},  {u"梅", "mei", 1},
    {u"晶", "jing", 1}, {u"莉", "li", 1},   {u"兰", "lan", 1},  {u"红", "hong", 1}, {u"萍", "ping", 1},
    {u"琴", "qin", 1},  {u"云", "yun", 1},  {u"璐", "lu", 1},   {u"欣", "xin", 1},  {u"怡", "yi", 1},
    {u"佳", "jia", 1},  {u"悦", "yue", 1},  {u"雯", "wen", 1},  {u"诗", "shi", 1},  {u"梦", "meng", 1},
    {u"涵", "han", 1},  {u"思", "si", 1},   {u"雨", "yu", 1},   {u"月", "yue", 1},  {u"晓", "xiao", 1},
    {u"彤", "tong", 1}, {u"蕾", "lei", 1},  {u"薇", "wei", 1},  {u"丹", "dan", 1},  {u"凤", "feng", 1},
    {u"桂", "gui", 1},  {u"珍", "zhen", 1}, {u"玉", "yu", 1},   {u"楠", "nan", 1},  {u"婉", "wan", 1},
    {u"淑", "shu", 1},  {u"莹", "ying", 1}, {u"岚", "lan", 1},  {u"瑶", "yao", 1},  {u"蓉", "rong", 1},
};

// The most frequent full names, so that a list holds namesakes as a real one does.
struct FullName {
    const char16_t* surname;
    const char* surnamePinyin;
    const char16_t* given;
    const char* givenPinyin;
    // Decides which of the two draws over kCommonNames, commonMale or commonFemale, takes the row
    // in.
    bool male;
    int weight;
};
constexpr FullName kCommonNames[] = {
    {u"张", "zhang", u"伟", "wei", true, 60},       {u"王", "wang", u"伟", "wei", true, 25},
    {u"王", "wang", u"芳", "fang", false, 24},      {u"李", "li", u"伟", "wei", true, 23},
    {u"王", "wang", u"秀英", "xiuying", false, 20}, {u"李", "li", u"秀英", "xiuying", false, 20},
    {u"李", "li", u"娜", "na", false, 19},          {u"张", "zhang", u"秀英", "xiuying", false, 18},
    {u"刘", "liu", u"伟", "wei", true, 18},         {u"张", "zhang", u"敏", "min", false, 16},
    {u"李", "li", u"静", "jing", false, 16},        {u"张", "zhang", u"丽", "li", false, 15},
    {u"王", "wang", u"静", "jing", false, 15},      {u"王", "wang", u"丽", "li", false, 14},
    {u"李", "li", u"强", "qiang", true, 14},        {u"张", "zhang", u"静", "jing", false, 14},
    {u"李", "li", u"敏", "min", false, 13},         {u"王", "wang", u"敏", "min", false, 13},
    {u"王", "wang", u"磊", "lei", true, 12},        {u"李", "li", u"军", "jun", true, 12},
    {u"刘", "liu", u"洋", "yang", true, 12},        {u"张", "zhang", u"勇", "yong", true, 11},
};

// Draws over a constexpr table by weight.
template <typename T>
class TableDraw {
public:
    // Rows that accept refuses are left out of both lists, so positions in cumulative_ no longer
    // match rows of the table and index_ maps them back. For the women among kCommonNames the
    // first accepted rows are 2 and 4 with weights 24 and 20: the totals begin 24, 44 and index_
    // begins 2, 4. At least one row must be accepted.
    template <size_t N>
    explicit TableDraw(const T (&table)[N], bool (*accept)(const T&) = nullptr) {
        int total = 0;
        for (size_t i = 0; i < N; ++i) {
            if (accept && !accept(table[i])) {
                continue;
            }
            total += table[i].weight;
            cumulative_.append(total);
            index_.append(int(i));
        }
    }
    // Returns a row number in the original table, which is not stored here; the caller must index
    // the same table the draw was built from. With the totals 24, 44 and rows 2, 4 from above, r =
    // 30 lands on position 1 and returns row 4.
    int draw(Random& random) const {
        const int r = random.below(cumulative_.last());
        const auto at = std::upper_bound(cumulative_.cbegin(), cumulative_.cend(), r) - cumulative_.cbegin();
        return index_.at(at);
    }

private:
    QList<int> cumulative_;
    QList<int> index_;
};

const char16_t* const kNations[] = {
    u"汉族",     u"蒙古族",   u"回族",       u"藏族",     u"维吾尔族",   u"苗族",   u"彝族",     u"壮族",
    u"布依族",   u"朝鲜族",   u"满族",       u"侗族",     u"瑶族",       u"白族",   u"土家族",   u"哈尼族",
    u"哈萨克族", u"傣族",     u"黎族",       u"傈僳族",   u"佤族",       u"畲族",   u"高山族",   u"拉祜族",
    u"水族",     u"东乡族",   u"纳西族",     u"景颇族",   u"柯尔克孜族", u"土族",   u"达斡尔族", u"仫佬族",
    u"羌族",     u"布朗族",   u"撒拉族",     u"毛南族",   u"仡佬族",     u"锡伯族", u"阿昌族",   u"普米族",
    u"塔吉克族", u"怒族",     u"乌孜别克族", u"俄罗斯族", u"鄂温克族",   u"德昂族", u"保安族",   u"裕固族",
    u"京族",     u"塔塔尔族", u"独龙族",     u"鄂伦春族", u"赫哲族",     u"门巴族", u"珞巴族",   u"基诺族",
};
static_assert(std::size(kNations) == 56, "the 56 nationalities");

// The names must be spelled as in kNations, since that array fills the lookup table while this
// draw fills the clients' column. The weights add up to 995; the draw uses their actual sum.
const Weighted& nationDraw() {
    static const Weighted w = {
        {u"汉族", 910}, {u"壮族", 14},  {u"回族", 9},   {u"满族", 8},   {u"维吾尔族", 8}, {u"苗族", 7},
        {u"彝族", 7},   {u"土家族", 7}, {u"藏族", 5},   {u"蒙古族", 5}, {u"侗族", 3},     {u"布依族", 3},
        {u"瑶族", 2},   {u"白族", 2},   {u"朝鲜族", 2}, {u"哈尼族", 1}, {u"黎族", 1},     {u"哈萨克族", 1},
    };
    return w;
}

const char16_t* const kPolitical[] = {
    u"中共党员",   u"中共预备党员", u"共青团员",     u"民革会员", u"民盟盟员",   u"民建会员", u"民进会员",
    u"农工党党员", u"致公党党员",   u"九三学社社员", u"台盟盟员", u"无党派人士", u"群众",
};

// 共青团员 is listed in kPolitical but missing here, because make() gives it by age and not by weight.
const Weighted& politicalDraw() {
    static const Weighted w = {
        {u"群众", 740},     {u"中共党员", 150},   {u"中共预备党员", 8}, {u"民革会员", 4},
        {u"民盟盟员", 6},   {u"民建会员", 6},     {u"民进会员", 5},     {u"农工党党员", 4},
        {u"致公党党员", 2}, {u"九三学社社员", 5}, {u"台盟盟员", 1},     {u"无党派人士", 9},
    };
    return w;
}

// Serves twice: make() draws from it, and lookups() takes its items as the entries of the lookup
// table, so the two cannot drift apart.
const Weighted& hukouKindDraw() {
    static const Weighted w = {{u"城镇", 55}, {u"农业", 20}, {u"非农业", 10}, {u"居民", 12}, {u"集体", 3}};
    return w;
}

const char16_t* const kAdminLevels[] = {u"无",     u"办事员", u"科员",   u"副科级", u"正科级", u"副处级",
                                        u"正处级", u"副厅级", u"正厅级", u"副部级", u"正部级"};

// Applies to civil servants. Clients with another job get 无, which is an entry of kAdminLevels but
// not of this draw.
const Weighted& officialLevelDraw() {
    static const Weighted w = {{u"办事员", 10}, {u"科员", 35},  {u"副科级", 22}, {u"正科级", 16},
                               {u"副处级", 9},  {u"正处级", 5}, {u"副厅级", 2},  {u"正厅级", 1}};
    return w;
}

// Ordered from low to high, because make() computes an index into it from the client's age.
const char16_t* const kPayGrades[] = {u"一级", u"二级", u"三级", u"四级", u"五级",
                                      u"六级", u"七级", u"八级", u"九级", u"十级"};

struct Bank {
    const char16_t* name;
    // Must be six digits long: cardNumber subtracts these six and the check digit from the card's
    // length to know how many digits to draw.
    const char* bin;  // card number prefix
    int length;       // digits of a card number
    int weight;
};
constexpr Bank kBanks[] = {
    {u"中国工商银行", "622202", 19, 22},    {u"中国建设银行", "621700", 19, 20},
    {u"中国农业银行", "622848", 19, 16},    {u"中国银行", "621661", 19, 14},
    {u"交通银行", "622262", 19, 7},         {u"招商银行", "622588", 16, 9},
    {u"中国邮政储蓄银行", "621799", 19, 5}, {u"上海浦东发展银行", "622521", 16, 3},
    {u"中信银行", "622690", 16, 3},         {u"中国光大银行", "622666", 16, 2},
    {u"华夏银行", "622630", 16, 1},         {u"中国民生银行", "622622", 16, 2},
    {u"兴业银行", "622909", 18, 3},         {u"平安银行", "622155", 16, 2},
    {u"广发银行", "622568", 16, 1},         {u"北京银行", "602969", 16, 1},
    {u"上海银行", "622892", 16, 1},
};

const Weighted& endKindDraw() {
    static const Weighted w = {{u"合同到期", 40}, {u"销户", 28},    {u"转户", 20},
                               {u"合同解除", 8},  {u"客户身故", 1}, {u"其他", 3}};
    return w;
}

const char16_t* const kStocks[] = {
    u"600000 浦发银行", u"600036 招商银行", u"600519 贵州茅台", u"601318 中国平安", u"000001 平安银行",
    u"000002 万科A",    u"000858 五粮液",   u"600030 中信证券", u"601398 工商银行", u"600276 恒瑞医药",
    u"000333 美的集团", u"002415 海康威视", u"300750 宁德时代", u"601166 兴业银行", u"600887 伊利股份",
    u"000651 格力电器", u"601888 中国中免", u"600900 长江电力", u"601012 隆基绿能", u"002594 比亚迪",
};

const char* const kMobilePrefixes[] = {"130", "131", "132", "133", "135", "136", "137", "138", "139",
                                       "150", "151", "152", "153", "155", "156", "157", "158", "159",
                                       "166", "173", "176", "177", "180", "181", "182", "183", "185",
                                       "186", "187", "188", "189", "191", "198", "199"};

// Repeated entries act as weights: 职员 stands here three times among 22, so it is drawn for 3 in
// 22. Neither 学生 nor 退休 may be added, as make() recognises people without a post by those two
// texts.
const QStringList& jobs() {
    static const QStringList list = texts(
        {u"工程师",     u"教师",       u"会计",   u"医生", u"公务员",   u"公务员", u"经理",   u"销售经理",
         u"项目经理",   u"个体经营者", u"企业主", u"律师", u"设计师",   u"程序员", u"技术员", u"护士",
         u"自由职业者", u"职员",       u"职员",   u"职员", u"财务总监", u"总经理"});
    return list;
}

const QStringList& jobDuties() {
    static const QStringList list = texts(
        {u"负责部门日常管理", u"负责财务核算与报表", u"负责产品研发", u"负责市场拓展", u"负责教学工作",
         u"负责门诊诊疗", u"负责项目实施与验收", u"负责客户关系维护", u"负责行政事务", u"负责生产调度"});
    return list;
}

const QStringList& skills() {
    static const QStringList list = texts({u"书法", u"摄影", u"围棋", u"游泳", u"钢琴", u"篮球", u"羽毛球",
                                           u"绘画", u"象棋", u"长跑", u"英语", u"计算机", u"烹饪", u"登山"});
    return list;
}

const QStringList& remarks() {
    static const QStringList list =
        texts({u"VIP客户", u"偏好长线价值投资", u"风险承受能力：稳健型", u"风险承受能力：积极型",
               u"已开通融资融券业务", u"已开通创业板交易权限", u"需定期电话回访", u"已开通港股通",
               u"偏好基金定投", u"关注新股申购"});
    return list;
}

const QStringList& unitStems() {
    static const QStringList list =
        texts({u"华兴", u"东方", u"新世纪", u"宏达", u"恒通", u"金桥", u"远大", u"天元", u"联创", u"博远",
               u"瑞丰", u"鸿运", u"中天", u"永信", u"嘉禾", u"海联", u"正泰", u"同创"});
    return list;
}

const QStringList& unitTrades() {
    static const QStringList list = texts({u"科技", u"贸易", u"机械", u"电子", u"建设", u"医药", u"物流",
                                           u"食品", u"纺织", u"化工", u"传媒", u"软件"});
    return list;
}

const QStringList& institutions() {
    static const QStringList list =
        texts({u"第一人民医院", u"实验中学", u"税务局", u"人民法院", u"自来水公司", u"中心小学", u"规划局"});
    return list;
}

const char16_t* const kEmailDomains[] = {u"example.com", u"example.cn", u"example.net", u"example.org"};

// Returned as text because leading zeros count: a four-digit draw may well be 0072.
QString digits(Random& random, int count) {
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        out.append(QChar(u'0' + random.below(10)));
    }
    return out;
}

// A card number of the bank's prefix and length whose last digit is the Luhn check digit.
QString cardNumber(Random& random, const Bank& bank) {
    // The 7 is the six-digit prefix plus the check digit appended at the end; a 16-digit card thus
    // gets 9 drawn digits.
    QString number = QString::fromLatin1(bank.bin) + digits(random, bank.length - 7);
    int sum = 0;
    // Walks from the right, where i = 0 is the neighbour of the check digit still to come and so
    // the first digit to be doubled. Subtracting 9 from a two-digit product equals adding its
    // digits: 8 doubled is 16, which becomes 7.
    for (int i = 0; i < number.size(); ++i) {
        int d = number.at(number.size() - 1 - i).digitValue();
        if (i % 2 == 0) {  // doubled: every second digit counted from the check digit
            d *= 2;
            if (d > 9) {
                d -= 9;
            }
        }
        sum += d;
    }
    // Brings the sum up to a multiple of ten. Prefix 622588 followed by nine zeros sums to 29, so
    // the check digit is 1. The outer remainder is for sums that already end in 0, where 10 - 0
    // would not be a single digit.
    return number + QChar(u'0' + (10 - sum % 10) % 10);
}

// Both ends can be drawn, hence the + 1 on the span. If to is not after from, the result is from.
// The cap of INT_MAX - 1 keeps that + 1 within int.
QDate randomDate(Random& random, QDate from, QDate to) {
    const qint64 span = from.daysTo(to);
    return span <= 0 ? from : from.addDays(random.below(int(std::min<qint64>(span, INT_MAX - 1)) + 1));
}

// An invalid date becomes a null QVariant, which the writers store as NULL; a valid one becomes
// text in the form yyyy-MM-dd.
QVariant isoDate(QDate date) {
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

}  // namespace

// ---- Random -------------------------------------------------------------------------

Random::Random(quint64 seed) {
    // The four words come from four different values of seed through steps that can be undone, so
    // they differ from one another. The state therefore cannot be all zeros, from which next()
    // would produce nothing but zeros.
    for (quint64& s : state_) {  // splitmix64 spreads the seed over the state
        seed += 0x9e3779b97f4a7c15ULL;
        quint64 z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        s = z ^ (z >> 31);
    }
}

// A xoshiro256** step. The result and t are both taken from the old state_[1], so they must be
// computed before the exclusive-ors below change it, and the order of those is part of the
// algorithm: altering it changes every generated value.
quint64 Random::next() {
    const auto rotl = [](quint64 x, int k) { return (x << k) | (x >> (64 - k)); };
    const quint64 result = rotl(state_[1] * 5, 7) * 9;
    const quint64 t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

// Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing, so the sequence does not
// advance in that case. The remainder favours small results very slightly, which does not matter
// for an int range against 64 random bits.
int Random::below(int n) {
    return n <= 1 ? 0 : int(next() % quint64(n));
}

// Both bounds are included: between(1, 6) adds 0 to 5 to 1. An empty or reversed range gives low
// and uses up no random number.
int Random::between(int low, int high) {
    return high <= low ? low : low + below(high - low + 1);
}

// The top 53 bits, as many as a double holds exactly, are scaled into 0 up to but not including 1.
// Probability 0 is therefore never met and 1 always is. One number is drawn whatever the
// probability.
bool Random::chance(double probability) {
    return double(next() >> 11) * 0x1.0p-53 < probability;
}

// ---- branches -----------------------------------------------------------------------

QList<Branch> planBranches(Random& random, int count, int levels) {
    QList<Branch> out;
    if (count <= 0) {
        return out;
    }
    // The early return above guarantees count is at least 1, so the upper bound cannot fall below
    // the lower one, which std::clamp requires. Limiting levels to count also gives levelSizes a
    // branch for every level.
    levels = std::clamp(levels, 1, std::min(5, count));
    const QList<int> sizes = levelSizes(count, levels);
    QSet<QString> taken;

    // First level: one branch per province, the provinces in the table's order.
    QList<int> provinceFirstPlace;
    // Collects the first row of each run of equal province names; the table holds 31 such runs.
    for (int p = 0; p < kPlaceCount; ++p) {
        if (p == 0 || QStringView(kPlaces[p].province) != QStringView(kPlaces[p - 1].province)) {
            provinceFirstPlace.append(p);
        }
    }
    for (int i = 0; i < sizes[0]; ++i) {
        // The remainder starts over when there are more regional branches than provinces: the 32nd
        // is again in 上海, and uniqueName makes it 上海第二分公司.
        const Place& place = kPlaces[provinceFirstPlace[i % provinceFirstPlace.size()]];
        Branch b;
        b.level = 1;
        b.parent = empty();  // the company itself: stored as '', never NULL
        b.place = provinceFirstPlace[i % provinceFirstPlace.size()];
        b.name = uniqueName(text(place.province), text(kLevelSuffix[0]), taken);
        b.duty = pickFrom(random, duties()[0]);
        out.append(b);
    }

    // out holds the levels one after another, so the parents of a level are the contiguous stretch
    // from parentsBegin to parentsEnd. It also means that a parent stands before its children in
    // the result.
    qsizetype parentsBegin = 0;
    for (int level = 2; level <= levels; ++level) {
        // Fixed before the loop appends this level's branches; otherwise they could be taken for
        // their own parents.
        const qsizetype parentsEnd = out.size();
        QList<qsizetype> parents;
        for (qsizetype i = parentsBegin; i < parentsEnd; ++i) {
            parents.append(i);
        }
        // Every parent gets a child before any gets a second one.
        for (qsizetype i = parents.size() - 1; i > 0; --i) {
            // A Fisher-Yates shuffle: it makes the order in which the parents receive their first
            // child random. Further children go to parents drawn freely.
            std::swap(parents[i], parents[random.below(int(i + 1))]);
        }
        for (int j = 0; j < sizes[level - 1]; ++j) {
            const qsizetype parentIndex =
                j < parents.size() ? parents[j] : parents[random.below(int(parents.size()))];
            // Copied, so that the parent's values do not depend on the storage of out, which the
            // append below may move.
            const Branch parent = out.at(parentIndex);
            int place = parent.place;
            // The second level spreads over the rows of its parent's province, which include the
            // parent's own row, so cities is never empty. Deeper levels keep the parent's place
            // and so stay in its city.
            if (level == 2) {  // a city of the parent's province
                QList<int> cities;
                for (int p = 0; p < kPlaceCount; ++p) {
                    if (QStringView(kPlaces[p].province) == QStringView(kPlaces[parent.place].province)) {
                        cities.append(p);
                    }
                }
                place = cities.at(random.below(int(cities.size())));
            }
            const QString suffix = text(kLevelSuffix[level - 1]);
            const QString city = cityShort(kPlaces[place]);
            QString name;
            // A city has 32 road names to offer per level, so tries begin to collide as it fills
            // up. After 40 failures the name gets an ordinal, which is sure to end with a free
            // one.
            for (int attempt = 0; attempt < 40 && name.isEmpty(); ++attempt) {
                const QString candidate = city + pickFrom(random, roads()) + suffix;
                if (!taken.contains(candidate)) {
                    name = candidate;
                    taken.insert(name);
                }
            }
            if (name.isEmpty()) {
                name = uniqueName(city + pickFrom(random, roads()), suffix, taken);
            }
            Branch b;
            b.level = level;
            b.place = place;
            b.name = name;
            b.parent = parent.name;
            b.duty = pickFrom(random, duties()[level - 1]);
            out.append(b);
        }
        // The branches just used as parents end at parentsEnd, where this level's own begin; those
        // are the parents of the next round.
        parentsBegin = parentsEnd;
    }
    return out;
}

// ---- lookups ------------------------------------------------------------------------

const QList<Lookup>& lookups() {
    // Built once by a lambda. In each entry the first text names both the lookup table and its
    // single column, which is how writeLookups uses it.
    static const QList<Lookup> list = [] {
        const auto fromArray = [](const auto& array) {
            QStringList out;
            for (const char16_t* s : array) {
                out.append(text(s));
            }
            return out;
        };
        QStringList places;
        for (const Place& p : kPlaces) {
            const QString native = nativePlace(p);
            // Several rows share a native place, as the three of 上海 do; each text is listed once,
            // in the order of the table.
            if (!places.contains(native)) {
                places.append(native);
            }
        }
        QStringList banks;
        for (const Bank& b : kBanks) {
            banks.append(text(b.name));
        }
        return QList<Lookup>{
            {u"民族"_s, fromArray(kNations)},         {u"籍贯"_s, places},
            {u"政治面貌"_s, fromArray(kPolitical)},   {u"户口性质"_s, hukouKindDraw().items()},
            {u"行政级别"_s, fromArray(kAdminLevels)}, {u"银行名称"_s, banks},
            {u"工资等级"_s, fromArray(kPayGrades)},   {u"结束类别"_s, endKindDraw().items()},
            {u"股票信息"_s, fromArray(kStocks)},
        };
    }();
    return list;
}

// ---- ID numbers ---------------------------------------------------------------------

QChar idCheckCharacter(QStringView first17) {
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char16_t kCheck[] = u"10X98765432";
    // Each digit is multiplied by the weight of its position, and the remainder of the sum by 11
    // selects the check character: a sum of 167 leaves 2, which is the X at index 2. The caller
    // must pass digits; a shorter text is summed as far as it goes.
    int sum = 0;
    for (int i = 0; i < 17 && i < first17.size(); ++i) {
        sum += first17[i].digitValue() * kWeights[i];
    }
    return QChar(kCheck[sum % 11]);
}

int ageOn(QDate birth, QDate day) {
    // Counts completed years by taking one off until the anniversary is reached: someone born on
    // 15 June 1990 is 29 on 14 June 2020 and 30 a day later. A birthday on 29 February counts from
    // 1 March in common years. make() uses it for years of service too.
    int years = day.year() - birth.year();
    if (day.month() < birth.month() || (day.month() == birth.month() && day.day() < birth.day())) {
        --years;
    }
    return years;
}

// ---- clients ------------------------------------------------------------------------

namespace {

// Positions in the row that make() returns. The order must match ClientMaker::columns() one for
// one, because the values are bound to the INSERT by position; ColumnCount has to remain last, as
// it is the size of a row.
enum Column {
    Number,
    Name,
    BranchId,
    Sex,
    Birth,
    Age,
    Nation,
    Origin,
    Political,
    IdNumber,
    Hukou,
    HukouKind,
    Postcode,
    Address,
    Phone,
    Email,
    SpouseName,
    SpouseAge,
    SpouseUnit,
    Skills,
    Resume,
    Remarks,
    Photo,
    Opened,
    Ended,
    EndKind,
    Stocks,
    Contract,
    Signed,
    Expires,
    WorkSince,
    WorkYears,
    UnitYears,
    Job,
    Duties,
    AdminLevel,
    PayGrade,
    BankName,
    BankAccount,
    SocialNo,
    ResidenceNo,
    EmploymentNo,
    MedicalNo,
    PensionNo,
    NameReading,
    NameInitials,
    SpouseReading,
    SpouseInitials,
    ColumnCount
};

bool isMale(const FullName& n) {
    return n.male;
}
bool isFemale(const FullName& n) {
    return !n.male;
}

}  // namespace

// What ClientMaker keeps between rows: the generator, the prepared draws and the branches with
// their running weights. Apart from random, which make() seeds anew for each row, it stays as the
// constructor left it.
struct ClientMaker::State {
    // The seed is altered by a constant of its own, so that the clients' numbers do not follow the
    // sequence fill() uses for planning the branches from the plain seed.
    State(const Options& o, QList<BranchRef> b)
        : seed(o.seed ^ 0x636c69656e7473ULL),
          random(seed),
          today(o.today),
          branches(std::move(b)),
          surnames(kSurnames),
          maleChars(kMaleChars),
          femaleChars(kFemaleChars),
          commonMale(kCommonNames, isMale),
          commonFemale(kCommonNames, isFemale),
          banks(kBanks),
          commonNameShare(o.commonNameShare),
          width(std::max<int>(6, int(QString::number(std::max<qint64>(o.clients, 1)).size()))) {
        // Branch weights come from a separate generator, with another constant, and so take no
        // numbers from the rows' sequence.
        Random sizes(o.seed ^ 0x6272616e636865ULL);
        int total = 0;
        for (const BranchRef& ref : branches) {
            if (o.branchSizes == BranchSizes::Varied) {
                total += variedWeight(sizes, ref.level);
            } else {
                total += ref.level == 1 ? 1 : 3;  // clients sit mostly in the offices below the regional ones
            }
            branchCumulative.append(total);
        }
        // With every total at 0, branch() would find no total greater than its draw and return an
        // index past the end. Weight 1 on the last branch makes the total 1 and that branch the
        // sole choice.
        if (total == 0 && !branchCumulative.isEmpty()) {
            branchCumulative.last() = 1;  // every office new: the last one takes them all
        }
    }

    // A real company's offices by size: a few flagships, many of middle size, a tail of
    // small ones and some new offices without clients yet. The regional offices mostly
    // manage and hold few clients themselves.
    static int variedWeight(Random& random, int level) {
        // The percentages add up to 100, so one of the tiers is met for any r. For r = 50 the loop
        // takes off 4 and then 30, leaving 16, which is below 40: a weight between 200 and 1000.
        static constexpr int kTiers[][3] = {// percent of offices, weight from, to
                                            {4, 0, 0},
                                            {30, 20, 200},
                                            {40, 200, 1000},
                                            {20, 1000, 4000},
                                            {6, 4000, 12000}};
        int r = random.below(100);
        int weight = 0;
        for (const auto& tier : kTiers) {
            if (r < tier[0]) {
                weight = random.between(tier[1], tier[2]);
                break;
            }
            r -= tier[0];
        }
        // Integer division, so a small regional weight shrinks to a quarter rounded down: 203
        // becomes 50.
        return level == 1 ? weight / 4 : weight;
    }

    // The seed of one row's generator: mixed, so that the rows' generators do not start
    // from overlapping states.
    quint64 rowSeed(qint64 number) const {
        // Multiplying by an odd constant, the shifts with exclusive-or and the two later
        // multiplications can each be undone in 64 bits. Two different row numbers therefore
        // cannot receive the same seed.
        quint64 z = seed ^ (quint64(number) * 0xd1b54a32d192ed03ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    struct PersonName {
        QString text;
        QString pinyin;
    };

    // Makes the name and its Latin spelling side by side from the same draws. allowCommon is
    // tested before chance(), so with false no number is drawn for that decision.
    PersonName name(bool male, bool allowCommon) {
        if (allowCommon && random.chance(commonNameShare)) {
            const FullName& n = kCommonNames[(male ? commonMale : commonFemale).draw(random)];
            return {text(n.surname) + text(n.given),
                    QString::fromLatin1(n.surnamePinyin) + QString::fromLatin1(n.givenPinyin)};
        }
        const NameChar& s = kSurnames[surnames.draw(random)];
        PersonName out{text(s.text), QString::fromLatin1(s.pinyin)};
        const auto& pool = male ? maleChars : femaleChars;
        const NameChar* chars = male ? kMaleChars : kFemaleChars;
        const NameChar& first = chars[pool.draw(random)];
        out.text += text(first.text);
        out.pinyin += QString::fromLatin1(first.pinyin);
        // Three given names in four have two characters, the others one.
        if (random.chance(0.75)) {
            const NameChar* second = &chars[pool.draw(random)];
            // A doubled character (婷婷) is a girl's name now and then, never a man's.
            while (QStringView(second->text) == QStringView(first.text) && (male || !random.chance(0.3))) {
                second = &chars[pool.draw(random)];
            }
            out.text += text(second->text);
            out.pinyin += QString::fromLatin1(second->pinyin);
        }
        return out;
    }

    int age() {
        // Investors by age band: few under 25, most between 30 and 60.
        static constexpr int kBands[][3] = {{18, 24, 7},  {25, 34, 20}, {35, 44, 24},
                                            {45, 54, 22}, {55, 64, 17}, {65, 82, 10}};
        // Takes the bands' percentages off one by one: r = 60 leaves 53, 33 and then 9, which is
        // below 22, so the age lies between 45 and 54. The percentages add up to 100, so the value
        // after the loop serves as a mere fallback.
        int r = random.below(100);
        for (const auto& band : kBands) {
            if (r < band[2]) {
                return random.between(band[0], band[1]);
            }
            r -= band[2];
        }
        return 40;
    }

    // Returns an index into branches, which must not be empty. A branch of weight 0 repeats the
    // total before it and is passed over: with totals 0, 300, 300, 500, r = 0 gives index 1 and r
    // = 300 gives index 3.
    int branch() {
        const int r = random.below(branchCumulative.last());
        return int(std::upper_bound(branchCumulative.cbegin(), branchCumulative.cend(), r) -
                   branchCumulative.cbegin());
    }

    // One in five is a public institution, named after the city with 市 put back, such as 广州市实验中学.
    // The others are firms made of city, stem, trade and legal form. A new name is drawn at each
    // call.
    QString company(const Place& place) {
        if (random.chance(0.2)) {
            return cityShort(place) + u"市"_s + pickFrom(random, institutions());
        }
        return cityShort(place) + pickFrom(random, unitStems()) + pickFrom(random, unitTrades()) +
               (random.chance(0.3) ? u"股份有限公司"_s : u"有限公司"_s);
    }

    // Must stay declared above random: members are initialised in the order of declaration, and
    // random is built from this value.
    quint64 seed;
    Random random;
    QDate today;
    QList<BranchRef> branches;
    QList<int> branchCumulative;
    TableDraw<NameChar> surnames;
    TableDraw<NameChar> maleChars;
    TableDraw<NameChar> femaleChars;
    TableDraw<FullName> commonMale;
    TableDraw<FullName> commonFemale;
    TableDraw<Bank> banks;
    double commonNameShare;
    // Digits of a client number: six, or more if the number of clients needs them. Equal lengths
    // let the numbers sort as text in numeric order.
    int width;
};

ClientMaker::ClientMaker(const Options& options, QList<BranchRef> branches)
    : d_(new State(options, std::move(branches))) {}

// The state is allocated by the constructor and owned through a plain pointer, so it is released
// here.
ClientMaker::~ClientMaker() {
    delete d_;
}

const QStringList& ClientMaker::columns() {
    static const QStringList list =
        texts({u"客户编号", u"姓名",       u"隶属营业厅", u"性别",       u"出生日期",     u"年龄",
               u"民族",     u"籍贯",       u"政治面貌",   u"身份证号",   u"户口",         u"户口性质",
               u"邮编",     u"地址",       u"联系电话",   u"电子邮件",   u"配偶姓名",     u"配偶年龄",
               u"配偶单位", u"特长",       u"个人简历",   u"备注",       u"照片路径",     u"开户日期",
               u"结束日期", u"结束类别",   u"股票信息",   u"合同号",     u"合同签订日期", u"合同终止日期",
               u"何时工作", u"工龄",       u"本单位工龄", u"职务",       u"职责",         u"行政级别",
               u"工资等级", u"银行名称",   u"银行帐号",   u"社保证号",   u"暂住证号",     u"就业证号",
               u"医保证号", u"养老保险号", u"姓名拼音",   u"姓名首字母", u"配偶姓名拼音", u"配偶姓名首字母"});
    // Compares the counts alone, and in debug builds; the order of the names has to be kept in
    // step with Column by hand.
    Q_ASSERT(list.size() == ColumnCount);
    return list;
}

QVariantList ClientMaker::make(qint64 number) {
    State& s = *d_;
    // Seeding here makes the row the same whether it is made first, last or twice. Within the row
    // the draws follow one another, so adding or removing one changes the fields drawn after it.
    s.random = Random(s.rowSeed(number));
    // A reference to the same generator that s.name(), s.age(), s.branch() and s.company() draw
    // from, not a copy; a copy would repeat their numbers.
    Random& r = s.random;
    // The values start out as null QVariants. A field that no branch below sets is stored as NULL.
    QVariantList v(ColumnCount);
    const QDate today = s.today;

    const QString numberText = QString::number(number).rightJustified(s.width, u'0');
    v[Number] = numberText;
    const BranchRef& branch = s.branches.at(s.branch());
    v[BranchId] = branch.id;

    const bool male = r.chance(0.52);
    const State::PersonName name = s.name(male, true);
    v[Name] = name.text;
    v[Sex] = male ? u"男"_s : u"女"_s;

    // Going back the whole years and then up to 364 days more does not reach another birthday. The
    // age is nevertheless reckoned from the date, so that both columns agree by construction.
    const QDate birth = today.addYears(-s.age()).addDays(-r.below(365));
    const int age = ageOn(birth, today);
    v[Birth] = isoDate(birth);
    v[Age] = age;

    v[Nation] = nationDraw().pick(r);
    // Two places run through the row: home, mostly that of the branch, decides address, postcode
    // and employers; origin, mostly equal to home, decides native place, household registration
    // and the region code in the ID number.
    const int home = r.chance(0.75) ? branch.place : r.below(kPlaceCount);
    const int origin = r.chance(0.65) ? home : r.below(kPlaceCount);
    const Place& homePlace = kPlaces[home];
    v[Origin] = nativePlace(kPlaces[origin]);
    QString political = politicalDraw().pick(r);
    if (age <= 28 && r.chance(0.35)) {
        political = u"共青团员"_s;
    }
    v[Political] = political;

    // Region of the native place, birth date, a sequence whose last digit is odd for men,
    // and the check character.
    const QString id17 = text(kPlaces[origin].code) + birth.toString(u"yyyyMMdd"_s) + digits(r, 2) +
                         QChar(u'0' + 2 * r.below(5) + (male ? 1 : 0));
    // idCheckCharacter needs 17 digits, which are the 6 of the region, 8 of the birth date, 2
    // drawn ones and the one that tells the sex: 2 * below(5) is even, and adding 1 makes it odd.
    const QString idNumber = id17 + idCheckCharacter(id17);
    v[IdNumber] = idNumber;

    v[Hukou] = regionOf(kPlaces[origin]);
    v[HukouKind] = hukouKindDraw().pick(r);
    v[Postcode] = text(homePlace.postcode);
    QString address =
        regionOf(homePlace) + pickFrom(r, roads()) + QString::number(r.between(1, 999)) + u"号"_s;
    if (r.chance(0.7)) {
        // Building, then floor and a two-digit room run together: floor 31 and room 2 give 3102室.
        address += QString::number(r.between(1, 30)) + u"栋"_s + QString::number(r.between(1, 32)) +
                   QStringLiteral("%1").arg(r.between(1, 6), 2, 10, QChar(u'0')) + u"室"_s;
    }
    v[Address] = address;
    v[Phone] = QString::fromLatin1(kMobilePrefixes[r.below(int(std::size(kMobilePrefixes)))]) + digits(r, 8);
    if (r.chance(0.45)) {
        QString local = name.pinyin;
        if (r.chance(0.6)) {
            // Either the two-digit year of birth, padded so that 2005 gives 05, or a number up to
            // 9999.
            local += r.chance(0.5) ? QString::number(birth.year() % 100).rightJustified(2, u'0')
                                   : QString::number(r.between(1, 9999));
        }
        v[Email] = local + u'@' + text(kEmailDomains[r.below(int(std::size(kEmailDomains)))]);
    }

    if (age >= 23 && r.chance(age >= 30 ? 0.8 : 0.5)) {
        // Six years either way around an offset of two, lower for a wife and higher for a husband:
        // a man of 40 gets a wife between 32 and 44. The clamp keeps the result plausible at both
        // ends.
        const int spouseAge = std::clamp(age + r.between(-6, 6) + (male ? -2 : 2), 20, 95);
        // The opposite sex, and without the list of frequent full names, so that the share of
        // namesakes set in the options concerns the clients themselves.
        v[SpouseName] = s.name(!male, false).text;
        v[SpouseAge] = spouseAge;
        v[SpouseUnit] = spouseAge >= 62 ? u"退休"_s : s.company(homePlace);
    }

    // Working life: started between 18 and 24; students and the retired have no post.
    QDate workSince;
    if (age >= 20) {
        workSince = birth.addYears(r.between(18, 24)).addDays(r.below(300));
        // A start still in the future means the client has not begun to work. The date is made
        // invalid again, which the code below reads as being a student, just as for those under
        // 20.
        if (workSince > today) {
            workSince = QDate();
        }
    }
    QString job;
    if (!workSince.isValid()) {
        job = u"学生"_s;
    } else if (age >= 60 && r.chance(0.7)) {
        job = u"退休"_s;
    } else {
        job = pickFrom(r, jobs());
    }
    v[Job] = job;
    // Tells whether there is a post; duties, pay grade and the insurance numbers depend on it.
    const bool working = job != u"学生"_s && job != u"退休"_s;
    if (workSince.isValid()) {
        const int years = ageOn(workSince, today);
        v[WorkSince] = isoDate(workSince);
        v[WorkYears] = years;
        // Bounded by the total years of work, since nobody can have been longer with one employer
        // than at work.
        v[UnitYears] = r.between(0, years);
    }
    if (working && r.chance(0.25)) {
        v[Duties] = pickFrom(r, jobDuties());
    }
    v[AdminLevel] = job == u"公务员"_s ? officialLevelDraw().pick(r) : u"无"_s;
    if (working) {
        // One grade per five years from 18 on, give or take one: at 45, 27 / 5 is 5, so the index
        // is 4 to 6, that is 五级 to 七级. The clamp holds young and old clients inside the array.
        const int grade = std::clamp((age - 18) / 5 + r.between(-1, 1), 0, int(std::size(kPayGrades)) - 1);
        v[PayGrade] = text(kPayGrades[grade]);
    }
    if (r.chance(0.25)) {
        QString list = pickFrom(r, skills());
        if (r.chance(0.4)) {
            const QString other = pickFrom(r, skills());
            // The same skill may be drawn twice; it is then listed once.
            if (other != list) {
                list += u"、"_s + other;
            }
        }
        v[Skills] = list;
    }
    // A student has no valid start of work and is excluded here, so whoever is not working in this
    // block is retired and the second wording fits.
    if (workSince.isValid() && r.chance(0.3)) {
        v[Resume] =
            QString::number(workSince.year()) + u"年参加工作，"_s +
            (working ? u"现任职于"_s + s.company(homePlace) + u"，任"_s + job + u"。"_s : u"现已退休。"_s);
    }
    if (r.chance(0.2)) {
        v[Remarks] = pickFrom(r, remarks());
    }
    v[Photo] = empty();

    // The account and its contract: opened once the client came of age; about a quarter of
    // the contracts have ended, the others run on past today.
    QDate earliest = std::max(birth.addYears(18), QDate(2001, 1, 1));
    const QDate latest = today.addDays(-7);
    // Applies when the eighteenth birthday fell within the last week: both ends become the same
    // day and the range cannot run backwards.
    if (earliest > latest) {
        earliest = latest;
    }
    const QDate opened = randomDate(r, earliest, latest);
    // Up to ten days after the opening, which may be as recent as a week ago; hence the limit at
    // today.
    const QDate signedOn = std::min(opened.addDays(r.below(11)), today);
    v[Opened] = isoDate(opened);
    v[Signed] = isoDate(signedOn);
    // For client 42 with a contract signed in 2015 this is TR2015-000042. The client number in it
    // keeps contract numbers distinct.
    v[Contract] = u"TR"_s + QString::number(signedOn.year()) + u'-' + numberText;
    // Contracts run for whole terms and renew themselves; an ended one stopped at the end
    // of one of its terms.
    static constexpr int kTerms[] = {1, 2, 3, 5};
    const int term = kTerms[r.below(int(std::size(kTerms)))];
    int terms = 1;
    // Counts the terms that ended before today, with a minimum of one. Signed in March 2010 for 3
    // years and seen from June 2020, the terms up to 2013, 2016 and 2019 are over, so terms
    // becomes 3.
    while (signedOn.addYears(term * (terms + 1)) < today) {
        ++terms;
    }
    // A contract can have ended only if its first term is over. In the example of 2010, the end
    // falls in 2013, 2016 or 2019, and the expiry and end columns receive the same date.
    if (signedOn.addYears(term) < today && r.chance(0.3)) {
        const QDate ends = signedOn.addYears(term * r.between(1, terms));
        v[Expires] = isoDate(ends);
        v[Ended] = isoDate(ends);
        v[EndKind] = endKindDraw().pick(r);
    } else {
        // A running contract expires with its current term. In the example the three terms are
        // over, so one is added and it runs until 2022. If the first term is still running, terms
        // is 1 and nothing is added.
        v[Expires] =
            isoDate(signedOn.addYears(term * (terms + (signedOn.addYears(term * terms) < today ? 1 : 0))));
        v[EndKind] = empty();
    }
    v[Stocks] = r.chance(0.35) ? text(kStocks[r.below(int(std::size(kStocks)))]) : empty();

    const Bank& bank = kBanks[s.banks.draw(r)];
    v[BankName] = text(bank.name);
    v[BankAccount] = cardNumber(r, bank);
    if (working) {
        if (r.chance(0.7)) {
            v[SocialNo] = idNumber;  // the social insurance number is the ID number
        }
        if (r.chance(0.6)) {
            v[MedicalNo] = digits(r, 10);
        }
        if (r.chance(0.5)) {
            v[PensionNo] = idNumber;
        }
        if (r.chance(0.08)) {
            v[EmploymentNo] = digits(r, 13);
        }
        // A residence permit number goes to some of those who live away from their place of
        // origin, and it starts with the region code of where they live.
        if (home != origin && r.chance(0.3)) {
            v[ResidenceNo] = text(homePlace.code) + digits(r, 8);
        }
    }
    const db::pinyin::Reading reading = db::pinyin::ofName(name.text);
    v[NameReading] = reading.full;
    v[NameInitials] = reading.initials;
    // The spouse's name is read back from the row; for a client without one the column is null and
    // toString() passes an empty text.
    const db::pinyin::Reading spouse = db::pinyin::ofName(v[SpouseName].toString());
    v[SpouseReading] = spouse.full;
    v[SpouseInitials] = spouse.initials;
    return v;
}

// ---- writers ------------------------------------------------------------------------

namespace {

// INSERT of rows rows of the columns, all values bound.
QString insertStatement(const QString& table, const QStringList& columns, int rows = 1) {
    // Table and column names cannot be bound as parameters, so they are quoted into the text. Two
    // columns and two rows give VALUES (?, ?), (?, ?), to be bound row after row in the order of
    // the columns.
    QStringList quoted;
    for (const QString& c : columns) {
        quoted.append(db::Connection::quoteIdentifier(c));
    }
    const QString row = u'(' + QStringList(columns.size(), u"?"_s).join(u", "_s) + u')';
    return u"INSERT INTO "_s + db::Connection::quoteIdentifier(table) + u" ("_s + quoted.join(u", "_s) +
           u") VALUES "_s + QStringList(rows, row).join(u", "_s);
}

// A prepared insert into one table, run once per row; with a key column named, each row gives
// the key the database numbered it with.
class Inserter {
public:
    // A constructor cannot return an error, so a failed prepare is kept in error_ and reported by
    // row(). Callers need not check after constructing.
    Inserter(db::Connection& connection, const QString& table, const QStringList& columns,
             const QString& key = {})
        : query_(connection.database()) {
        const QString returning =
            key.isEmpty() ? QString() : u" RETURNING "_s + db::Connection::quoteIdentifier(key);
        if (!query_.prepare(insertStatement(table, columns) + returning)) {
            error_ = db::errorOf(query_.lastError());
        }
    }
    // values must hold one value per column, in the order given to the constructor. On failure the
    // key of the previous row is left in place, so key() is meaningful only after a call that
    // succeeded.
    db::DbError row(const QVariantList& values) {
        if (error_) {
            return error_;
        }
        for (int i = 0; i < values.size(); ++i) {
            query_.bindValue(i, values.at(i));
        }
        if (!query_.exec()) {
            return db::errorOf(query_.lastError());
        }
        // The RETURNING clause makes the insert yield one result row with the key. Without a key
        // column there is none, and the key is 0.
        key_ = query_.next() ? query_.value(0).toLongLong() : 0;
        // Ends the result set, so that the statement is not left active between rows; it stays
        // prepared for the next one.
        query_.finish();
        return {};
    }
    qint64 key() const { return key_; }

private:
    QSqlQuery query_;
    db::DbError error_;
    qint64 key_ = 0;
};

}  // namespace

namespace {

// On a server each statement is a round trip: the clients go a few hundred rows a statement.
db::DbError writeClientsToServer(db::Connection& connection, ClientMaker& maker, qint64 count,
                                 const std::function<void(qint64)>& progress) {
    // With 48 columns a batch binds 12288 values, well under the 65535 that PostgreSQL accepts for
    // one statement.
    constexpr int kRows = 256;
    const QStringList columns = ClientMaker::columns();
    QSqlQuery batch(connection.database());
    // Prepared only if at least one full batch will be sent; smaller counts go through single
    // alone.
    if (count >= kRows && !batch.prepare(insertStatement(u"客户详细资料"_s, columns, kRows))) {
        return db::errorOf(batch.lastError());
    }
    Inserter single(connection, u"客户详细资料"_s, columns);
    qint64 n = 1;
    // Sends full batches as long as one fits. For 600 clients these begin at 1 and 257, and rows
    // 513 to 600 are left to the loop over single rows.
    for (; n + kRows - 1 <= count; n += kRows) {
        // Runs on across the rows of the batch, because the placeholders are numbered through the
        // whole statement.
        int at = 0;
        for (int r = 0; r < kRows; ++r) {
            for (const QVariant& v : maker.make(n + r)) {
                batch.bindValue(at++, v);
            }
        }
        if (!batch.exec()) {
            return db::errorOf(batch.lastError());
        }
        // The last row of a batch is a multiple of 256, so the remainder is below 256 only when it
        // is 0: progress is told once per 64 batches.
        if (progress && (n + kRows - 1) % 16384 < kRows) {
            progress(n + kRows - 1);
        }
    }
    for (; n <= count; ++n) {
        if (db::DbError e = single.row(maker.make(n))) {
            return e;
        }
    }
    if (progress) {
        progress(count);
    }
    return {};
}

}  // namespace

db::DbError writeCompany(db::Connection& connection) {
    Inserter insert(connection, u"公司信息"_s,
                    texts({u"公司名称", u"法人代表", u"电话", u"传真", u"邮编", u"地址", u"网址", u"商标"}));
    return insert.row({u"泰瑞证券股份有限公司"_s, u"陈志远"_s, u"021-68881000"_s, u"021-68881001"_s,
                       u"200120"_s, u"上海市浦东新区世纪大道1888号泰瑞金融大厦"_s,
                       u"www.tairui-sec.example"_s, empty()});
}

db::DbError writeLookups(db::Connection& connection) {
    Inserter listed(connection, u"可查询列表清单"_s, {u"TableName"_s});
    for (const Lookup& lookup : lookups()) {
        // The column has the same name as its table. The table is entered in the list of lookup
        // tables after its entries have been written.
        Inserter insert(connection, lookup.table, {lookup.table});
        for (const QString& entry : lookup.entries) {
            if (db::DbError e = insert.row({entry})) {
                return e;
            }
        }
        if (db::DbError e = listed.row({lookup.table})) {
            return e;
        }
    }
    return {};
}

db::DbError writeBranches(db::Connection& connection, const QList<Branch>& branches,
                          QList<ClientMaker::BranchRef>* written) {
    Inserter insert(connection, u"隶属营业厅"_s,
                    texts({u"隶属营业厅", u"上层营业厅", u"营业厅职责", u"层次"}), u"id"_s);
    // The branches are taken in the planned order, parents before children; a child names its
    // parent by text and not by id.
    for (const Branch& b : branches) {
        if (db::DbError e = insert.row({b.name, b.parent, b.duty, b.level})) {
            return e;
        }
        if (written) {
            // Keeps the id from the database together with the place and level of the plan, which
            // ClientMaker needs and the table itself does not receive in full. written may be null
            // if the caller has no use for them.
            written->append({insert.key(), b.place, b.level});
        }
    }
    return {};
}

db::DbError writeClients(db::Connection& connection, ClientMaker& maker, qint64 count,
                         const std::function<void(qint64)>& progress) {
    if (connection.isServer()) {
        return writeClientsToServer(connection, maker, count, progress);
    }
    // Straight on the engine's handle: a million rows of 44 values would spend more time in
    // the driver's binding than in the engine. One statement, reset and bound again per row.
    auto* handle = static_cast<sqlite3*>(connection.nativeHandle());
    if (!handle) {
        return {db::kSqliteMisuse, u"数据库未连接"_s};
    }
    const QByteArray sql = insertStatement(u"客户详细资料"_s, ClientMaker::columns()).toUtf8();
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused many times. If
    // preparing fails, statement stays null and there is nothing to release.
    if (sqlite3_prepare_v3(handle, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
        return db::handleError(handle);
    }
    // Finalizes the statement on every way out of the function, the error returns included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(statement, sqlite3_finalize);
    for (qint64 n = 1; n <= count; ++n) {
        // The row's texts stay alive until the step has copied them (SQLITE_STATIC).
        const QVariantList row = maker.make(n);
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& v = row.at(i);
            int rc = SQLITE_OK;
            switch (v.typeId()) {
                case QMetaType::UnknownType:
                    // NULL is bound explicitly, because sqlite3_reset keeps the bindings: skipping
                    // the column would repeat the previous client's value.
                    rc = sqlite3_bind_null(statement, i + 1);
                    break;
                case QMetaType::QString: {
                    const QString& t = *static_cast<const QString*>(v.constData());
                    // The length is in bytes, two for each UTF-16 unit. Parameters are numbered
                    // from 1, columns of the row from 0.
                    rc = sqlite3_bind_text16(statement, i + 1, t.utf16(), int(t.size() * 2), SQLITE_STATIC);
                    break;
                }
                // What is neither null nor text is a whole number here: the branch id, the ages
                // and the years of work.
                default:
                    rc = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
                    break;
            }
            if (rc != SQLITE_OK) {
                return db::handleError(handle);
            }
        }
        if (sqlite3_step(statement) != SQLITE_DONE) {
            // Taken before the reset, so that it describes the step that failed.
            const db::DbError e = db::handleError(handle);
            sqlite3_reset(statement);
            return e;
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(statement);
        if (progress && n % 16384 == 0) {
            progress(n);
        }
    }
    // Reports the final count unless the loop has just done so at a multiple of 16384.
    if (progress && count % 16384 != 0) {
        progress(count);
    }
    return {};
}

db::DbError writeNotices(db::Connection& connection, QDate today) {
    struct Notice {
        int daysAgo;
        const char16_t* text;
    };
    static constexpr Notice kNotices[] = {
        {20, u"欢迎使用客户资料管理系统。请各营业部指定专人维护客户资料，修改后及时保存。"},
        {9, u"请于本月底前完成客户资料年度复核，重点核对身份证号、联系电话与银行帐号。"},
        {2, u"系统将于本周六 22:00 至次日 02:00 停机维护，届时请勿录入数据。"},
    };
    Inserter insert(connection, u"Note"_s, {u"Note"_s, u"isDay"_s});
    for (const Notice& n : kNotices) {
        // Days are counted back from today, so the notices look recent whenever the data are made.
        // They are stored as date and time in one text, oldest first.
        const QString day = today.addDays(-n.daysAgo).toString(Qt::ISODate) + u" 09:00"_s;
        if (db::DbError e = insert.row({text(n.text), day})) {
            return e;
        }
    }
    return {};
}

db::DbError fill(db::Connection& connection, const Options& options) {
    // Used for the plan of the branches alone; the clients have generators of their own.
    Random random(options.seed);
    const QList<Branch> branches = planBranches(random, options.branches, options.levels);
    QList<ClientMaker::BranchRef> refs;
    if (db::DbError e = writeCompany(connection)) {
        return e;
    }
    if (db::DbError e = writeLookups(connection)) {
        return e;
    }
    // Has to come before the clients, because their rows carry the ids that this call collects in
    // refs. No step here opens a transaction: to undo a partial fill after an error, the caller
    // must hold one.
    if (db::DbError e = writeBranches(connection, branches, &refs)) {
        return e;
    }
    // Without branches there is nothing for a client to belong to, and ClientMaker could not draw
    // one; the clients are then left out while the notices are still written.
    if (!refs.isEmpty()) {
        ClientMaker maker(options, refs);
        if (db::DbError e = writeClients(connection, maker, options.clients, options.progress)) {
            return e;
        }
    }
    return writeNotices(connection, options.today);
}

QStringList ordinaryAccountNames(const QString& superUser) {
    QStringList out;
    for (const QString& name : texts({u"操作员", u"业务员", u"柜员", u"客服"})) {
        // Takes the first two names that differ from superUser. At most one of the four can be
        // equal to it, so two always remain: for 业务员 the result is 操作员 and 柜员.
        if (name != superUser && out.size() < 2) {
            out.append(name);
        }
    }
    return out;
}

}  // namespace demo
