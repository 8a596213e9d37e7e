#include "standin/ServiceCatalog.h"

#include <QSet>

// Only spaces and full stops are changed: "Google Cloud" becomes "google-cloud" and "Monday.com"
// becomes "mondaycom". Every catalog name is made of letters, digits, spaces and full stops, so
// each slug fits the pattern of the /status/ route.
QString CatalogService::slug() const
{
    QString s = name.toLower();
    s.replace(QLatin1Char(' '), QLatin1Char('-'));
    s.remove(QLatin1Char('.'));
    return s;
}

namespace ServiceCatalog {

namespace {

// One category's display name with its services in order, each a name plus its component names. An
// empty list means the service reports no components.
struct Group
{
    const char *category;
    std::vector<std::pair<const char *, QStringList>> services;
};

std::vector<CatalogService> build()
{
    // The order written here is the catalog order. StatusSchedule picks incident targets by index,
    // so inserting, removing or moving an entry changes the run every variant replays. It also
    // reorders the services in the status document.
    const std::vector<Group> groups = {
        {"Cloud & Hosting",
         {{"AWS", {"EC2", "S3", "Lambda", "CloudFront"}},
          {"Google Cloud", {"Compute Engine", "Cloud Storage", "Cloud Run"}},
          {"Azure", {}},
          {"Cloudflare", {"CDN", "DNS", "Workers", "Pages"}},
          {"Vercel", {"Deployments", "Edge Network", "Builds"}},
          {"Netlify", {}},
          {"Heroku", {"Dynos", "Postgres"}},
          {"DigitalOcean", {}},
          {"Fly.io", {}},
          {"Render", {}},
          {"Railway", {}}}},
        {"CI/CD & Version Control",
         {{"GitHub", {"Git Operations", "API Requests", "Actions", "Pages", "Copilot"}},
          {"GitLab", {"Git Operations", "CI/CD"}},
          {"Bitbucket", {}},
          {"CircleCI", {}},
          {"Travis CI", {}},
          {"Buildkite", {}},
          {"Bitrise", {}},
          {"Codemagic", {}}}},
        {"AI & Machine Learning",
         {{"OpenAI", {"API", "ChatGPT", "Playground"}},
          {"Claude", {"API", "Console", "Chat"}},
          {"Hugging Face", {"Hub", "Inference Endpoints"}},
          {"Replicate", {}},
          {"Cohere", {}},
          {"Mistral AI", {}},
          {"Perplexity", {}},
          {"Groq", {}}}},
        {"Databases & Storage",
         {{"Supabase", {"Database", "Auth", "Storage", "Edge Functions"}},
          {"Neon", {"Compute", "Console"}},
          {"MongoDB Atlas", {}},
          {"PlanetScale", {}},
          {"Redis Cloud", {}},
          {"Firebase", {"Firestore", "Realtime Database", "Hosting"}},
          {"Backblaze", {}},
          {"Upstash", {}}}},
        {"Communication",
         {{"Slack", {"Messaging", "Calls", "Connectivity", "Notifications"}},
          {"Discord", {"API", "Voice", "Gateway"}},
          {"Zoom", {}},
          {"Twilio", {"SMS", "Voice"}},
          {"Resend", {"API", "Email Delivery"}},
          {"SendGrid", {}},
          {"Mailgun", {}},
          {"Postmark", {}},
          {"Intercom", {}}}},
        {"Project Management",
         {{"Notion", {"Editor", "API", "Sync"}},
          {"Linear", {}},
          {"Jira", {}},
          {"Asana", {}},
          {"Trello", {}},
          {"ClickUp", {}},
          {"Monday.com", {}},
          {"Confluence", {}}}},
        {"Payments",
         {{"Stripe", {"API", "Dashboard", "Checkout", "Webhooks"}},
          {"PayPal", {}},
          {"Paddle", {}},
          {"Lemon Squeezy", {}},
          {"Braintree", {}},
          {"Adyen", {}},
          {"Square", {}},
          {"RevenueCat", {}}}},
        {"Monitoring & Analytics",
         {{"Sentry", {"Ingestion", "Dashboard", "Alerts"}},
          {"Datadog", {"Metrics", "Logs", "APM"}},
          {"New Relic", {}},
          {"PagerDuty", {}},
          {"Grafana Cloud", {}},
          {"Mixpanel", {}},
          {"Amplitude", {}},
          {"PostHog", {}}}},
        {"Design Tools",
         {{"Figma", {"Editor", "FigJam", "API"}},
          {"Canva", {}},
          {"Miro", {}},
          {"Framer", {}},
          {"Webflow", {}},
          {"Sketch Cloud", {}},
          {"Zeplin", {}},
          {"Spline", {}}}},
        {"Auth & Security",
         {{"Auth0", {"Authentication", "Management API"}},
          {"Okta", {}},
          {"Clerk", {}},
          {"1Password", {}},
          {"Snyk", {}},
          {"WorkOS", {}},
          {"Stytch", {}},
          {"Duo", {}}}},
        {"Developer Tools",
         {{"npm", {"Registry", "Website"}},
          {"Docker Hub", {"Registry", "Builds"}},
          {"JetBrains", {}},
          {"Postman", {}},
          {"Expo", {}},
          {"Replit", {}},
          {"CodeSandbox", {}},
          {"PyPI", {}}}},
        {"Media & Assets",
         {{"Cloudinary", {}},
          {"Mux", {"Video API", "Live Streaming"}},
          {"Imgix", {}},
          {"Vimeo", {}},
          {"Unsplash", {}},
          {"Uploadcare", {}},
          {"Bunny.net", {}},
          {"Transloadit", {}}}},
        {"Mobile & Platform",
         {{"App Store Connect", {"TestFlight", "App Review"}},
          {"Google Play Console", {}},
          {"OneSignal", {}},
          {"Branch", {}},
          {"Shopify", {"Storefront", "Admin", "Checkout"}},
          {"Appcircle", {}},
          {"Capacitor Cloud", {}},
          {"Flutterflow", {}}}},
        {"Social & Media",
         {{"X", {}},
          {"LinkedIn", {}},
          {"Reddit", {"API", "Website"}},
          {"YouTube", {}},
          {"Twitch", {}},
          {"Medium", {}},
          {"Product Hunt", {}},
          {"Mastodon", {}}}},
    };

    // Names are matched exactly. All fifteen appear in the groups above, so exactly fifteen
    // entries get isDefault. A name absent from the groups would simply flag nothing.
    static const QSet<QString> defaults{"GitHub", "Slack", "OpenAI", "Claude", "Cloudflare", "Vercel", "Stripe", "Sentry",
                                        "Discord", "Figma", "Notion", "AWS", "Supabase", "Neon", "Resend"};
    std::vector<CatalogService> services;
    for (const Group &group : groups) {
        for (const auto &[name, components] : group.services) {
            CatalogService service;
            service.name = QString::fromUtf8(name);
            service.category = QString::fromUtf8(group.category);
            // The schedule later reduces an incident's component number modulo the size of this
            // list.
            service.components = components;
            service.isDefault = defaults.contains(service.name);
            services.push_back(std::move(service));
        }
    }
    return services;
}

} // namespace

const std::vector<CatalogService> &all()
{
    // Built on the first call only, and C++ runs this initialisation once even if several handler
    // threads arrive together. The static lives for the whole program, so the reference
    // StatusSchedule keeps stays valid.
    static const std::vector<CatalogService> services = build();
    return services;
}

} // namespace ServiceCatalog
